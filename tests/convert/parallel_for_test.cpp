// The parallel steps in front of a batch: each item's step runs exactly
// once, whatever the number of items against the hand-out chunks and the
// number of threads.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "convert/parallel_for.h"

namespace fft::convert {
namespace {

TEST(ParallelFor, RunsEachStepOnce) {
    for (const size_t count : {0, 1, 31, 32, 33, 64, 65, 1000}) {
        for (const unsigned jobs : {1u, 3u, 8u, 64u}) {
            std::vector<std::atomic<int>> runs(count);
            ParallelFor(count, jobs, [&](size_t i) { runs[i].fetch_add(1); });
            for (size_t i = 0; i < count; ++i) {
                ASSERT_EQ(runs[i].load(), 1)
                    << "item " << i << " of " << count << ", " << jobs << " jobs";
            }
        }
    }
}

// One job is the calling thread alone, in order.
TEST(ParallelFor, OneJobRunsInOrderOnTheCallingThread) {
    std::vector<size_t> order;
    const std::thread::id caller = std::this_thread::get_id();
    bool elsewhere = false;
    ParallelFor(100, 1, [&](size_t i) {
        order.push_back(i);
        elsewhere = elsewhere || std::this_thread::get_id() != caller;
    });
    ASSERT_EQ(order.size(), 100u);
    for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(order[i], i);
    EXPECT_FALSE(elsewhere);
}

}  // namespace
}  // namespace fft::convert
