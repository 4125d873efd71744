#include "convert/usable_cpus.h"

#include <sched.h>

#include <thread>

namespace fft::convert {

unsigned UsableCpus() {
    cpu_set_t set;
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) {
        return static_cast<unsigned>(CPU_COUNT(&set));
    }
    // The affinity cannot be read (more CPUs than a cpu_set_t holds): the
    // machine's count is the best guess.
    const unsigned machine = std::thread::hardware_concurrency();
    return machine == 0 ? 1 : machine;
}

}  // namespace fft::convert
