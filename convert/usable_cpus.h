// How many CPUs the process may run on: the default number of fftconv's
// workers, and whether the Python package decodes beside a conversion.
#pragma once

namespace fft::convert {

// The CPUs the process may be scheduled on (its affinity, which taskset,
// cgroups' cpusets and container runtimes narrow), not those the machine
// has; at least 1.
unsigned UsableCpus();

}  // namespace fft::convert
