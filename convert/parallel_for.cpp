#include "convert/parallel_for.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace fft::convert {
namespace {

// Items are handed out this many at a time: a look at a file takes a
// microsecond or two, about as long as handing out one item across threads.
constexpr size_t kChunk = 32;

}  // namespace

void ParallelFor(size_t count, unsigned jobs, const std::function<void(size_t)>& step) {
    const size_t threads = std::min<size_t>(jobs, (count + kChunk - 1) / kChunk);
    if (threads <= 1) {
        for (size_t i = 0; i < count; ++i) step(i);
        return;
    }
    std::atomic<size_t> next{0};
    const auto work = [&] {
        for (;;) {
            const size_t first = next.fetch_add(kChunk, std::memory_order_relaxed);
            if (first >= count) return;
            const size_t end = std::min(count, first + kChunk);
            for (size_t i = first; i < end; ++i) step(i);
        }
    };
    std::vector<std::thread> helpers;
    helpers.reserve(threads - 1);
    for (size_t t = 1; t < threads; ++t) {
        // A thread that cannot be started leaves its share to the others.
        try {
            helpers.emplace_back(work);
        } catch (const std::exception&) {  // std::system_error, or std::bad_alloc
            break;
        }
    }
    work();
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace fft::convert
