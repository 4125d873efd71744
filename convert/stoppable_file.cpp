#include "convert/stoppable_file.h"

namespace fft::convert {

StoppableFile::StoppableFile(HostFile* inner, const std::atomic<bool>& stop)
    : host_(host::FrontRoutines<StoppableFile>(*inner)), inner_(inner), stop_(&stop) {}

StoppableFile& StoppableFile::Of(HostFile* file) { return *reinterpret_cast<StoppableFile*>(file); }

int32_t StoppableFile::Read(HostFile* file, void* buffer, uint32_t size, uint32_t* filled) {
    StoppableFile& self = Of(file);
    if (self.stop_->load(std::memory_order_relaxed)) {
        self.stopped_ = true;
        *filled = 0;
        return 1;
    }
    return self.inner_->read(self.inner_, buffer, size, filled);
}

int32_t StoppableFile::Seek(HostFile* file, uint32_t origin, uint32_t offset) {
    HostFile* inner = Of(file).inner_;
    return inner->seek(inner, origin, offset);
}

int32_t StoppableFile::Tell(HostFile* file, uint32_t* offset) {
    HostFile* inner = Of(file).inner_;
    return inner->tell(inner, offset);
}

int32_t StoppableFile::GetInfo(HostFile* file, uint32_t code, void* info) {
    HostFile* inner = Of(file).inner_;
    return inner->getInfo(inner, code, info);
}

int32_t StoppableFile::Seek64(HostFile* file, uint32_t origin, uint32_t low, uint32_t high) {
    HostFile* inner = Of(file).inner_;
    return inner->seek64(inner, origin, low, high);
}

int32_t StoppableFile::Tell64(HostFile* file, uint64_t* offset) {
    HostFile* inner = Of(file).inner_;
    return inner->tell64(inner, offset);
}

}  // namespace fft::convert
