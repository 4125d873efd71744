// Runs one step for each of a number of items on several threads at once:
// the looks at many files before a batch (stat of each input and output),
// which are otherwise serial in front of the workers.
#pragma once

#include <cstddef>
#include <functional>

namespace fft::convert {

// Calls step(i) once for every i below count, on up to jobs threads (the
// calling one among them), and returns when all are done. Steps run in no
// set order and must not throw; each writes only what belongs to its i.
// With jobs 1, or too few items to be worth a thread, everything runs on
// the calling thread in order.
void ParallelFor(size_t count, unsigned jobs, const std::function<void(size_t)>& step);

}  // namespace fft::convert
