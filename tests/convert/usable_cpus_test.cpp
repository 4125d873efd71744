#include "convert/usable_cpus.h"

#include <gtest/gtest.h>
#include <sched.h>

namespace fft::convert {
namespace {

// As taskset -c N does: the count follows the affinity, not the machine.
TEST(UsableCpus, AreThoseTheAffinityAllows) {
    cpu_set_t saved;
    ASSERT_EQ(::sched_getaffinity(0, sizeof saved, &saved), 0);
    EXPECT_EQ(UsableCpus(), static_cast<unsigned>(CPU_COUNT(&saved)));
    if (CPU_COUNT(&saved) < 2) GTEST_SKIP() << "one CPU only: nothing to narrow";
    int first = 0;
    while (!CPU_ISSET(first, &saved)) ++first;
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(first, &one);
    ASSERT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
    EXPECT_EQ(UsableCpus(), 1u);
    ASSERT_EQ(::sched_setaffinity(0, sizeof saved, &saved), 0);
}

}  // namespace
}  // namespace fft::convert
