/*
 * Collects the output in a mapped buffer, then copies it out in steps of 4 MiB, releasing the
 * source behind each step, so the bytes can be moved out only once.
 */
#include "python/src/result_buffer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fft::python {
namespace {

// Bytes copied between two releases of the pages read.
constexpr size_t kReleaseStep = size_t{4} << 20;

}  // namespace

ResultBuffer::ResultBuffer(size_t expected) : bytes_(expected) {}

int ResultBuffer::Write(std::string_view bytes) { return bytes_.Append(bytes) ? 0 : ENOMEM; }

void ResultBuffer::MoveBytes(void* target) {
    auto* out = static_cast<unsigned char*>(target);
    for (size_t done = 0; done < bytes_.size();) {
        // The last step may be shorter: 10 MiB goes as 4, 4 and 2.
        const size_t step = std::min(kReleaseStep, bytes_.size() - done);
        PrefaultPages(out + done, step);
        std::memcpy(out + done, bytes_.data() + done, step);
        done += step;
        bytes_.Release(done);
    }
}

}  // namespace fft::python
