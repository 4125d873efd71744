/*
 * Each read first checks the shared flag, then either fails with zero bytes filled or goes to the
 * inner file unchanged.
 */
#include "convert/stoppable_file.h"

namespace fft::convert {

StoppableFile::StoppableFile(HostFile* inner, const std::atomic<bool>& stop)
    : FrontFile(inner), stop_(&stop) {}

int32_t StoppableFile::Read(void* buffer, uint32_t size, uint32_t* filled) {
    if (stop_->load(std::memory_order_relaxed)) {
        stopped_ = true;
        *filled = 0;
        return 1;
    }
    return inner_->read(inner_, buffer, size, filled);
}

}  // namespace fft::convert
