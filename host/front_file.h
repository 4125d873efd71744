// A host file that stands in front of another and passes its calls on
// (File derives from FrontFile<File>): every routine File does not write
// itself goes to the inner file as it came, and only the routines the inner
// file has are offered, so the module chooses between them as it would for
// the inner file.
#pragma once

#include <cstdint>

#include "fftfilter.h"
#include "host/host_file_adapter.h"

namespace fft::host {

template <typename File>
class FrontFile : public HostFileAdapter<File> {
   protected:
    // inner is not owned and must outlive this file.
    explicit FrontFile(HostFile* inner)
        : HostFileAdapter<File>(OfferedRoutines::Of(*inner)), inner_(inner) {}
    ~FrontFile() = default;

    int32_t Read(void* buffer, uint32_t size, uint32_t* filled) {
        return inner_->read(inner_, buffer, size, filled);
    }
    int32_t Seek(uint32_t origin, uint32_t offset) { return inner_->seek(inner_, origin, offset); }
    int32_t Tell(uint32_t* offset) { return inner_->tell(inner_, offset); }
    int32_t GetInfo(uint32_t code, void* info) { return inner_->getInfo(inner_, code, info); }
    int32_t Seek64(uint32_t origin, uint32_t low, uint32_t high) {
        return inner_->seek64(inner_, origin, low, high);
    }
    int32_t Tell64(uint64_t* offset) { return inner_->tell64(inner_, offset); }

    HostFile* const inner_;
};

}  // namespace fft::host
