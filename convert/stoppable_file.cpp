#include "convert/stoppable_file.h"

namespace fft::convert {

StoppableFile::StoppableFile(HostFile* inner, const std::atomic<bool>& stop)
    : HostFileAdapter(host::OfferedRoutines::Of(*inner)), inner_(inner), stop_(&stop) {}

int32_t StoppableFile::Read(void* buffer, uint32_t size, uint32_t* filled) {
    if (stop_->load(std::memory_order_relaxed)) {
        stopped_ = true;
        *filled = 0;
        return 1;
    }
    return inner_->read(inner_, buffer, size, filled);
}

int32_t StoppableFile::Seek(uint32_t origin, uint32_t offset) {
    return inner_->seek(inner_, origin, offset);
}

int32_t StoppableFile::Tell(uint32_t* offset) { return inner_->tell(inner_, offset); }

int32_t StoppableFile::GetInfo(uint32_t code, void* info) {
    return inner_->getInfo(inner_, code, info);
}

int32_t StoppableFile::Seek64(uint32_t origin, uint32_t low, uint32_t high) {
    return inner_->seek64(inner_, origin, low, high);
}

int32_t StoppableFile::Tell64(uint64_t* offset) { return inner_->tell64(inner_, offset); }

}  // namespace fft::convert
