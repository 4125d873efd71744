// How many CPUs fftconv may run on: what the default number of workers is.
#pragma once

namespace fft::fftconv {

// The CPUs the process may be scheduled on (its affinity, which taskset,
// cgroups' cpusets and container runtimes narrow), not those the machine
// has; at least 1.
unsigned UsableCpus();

}  // namespace fft::fftconv
