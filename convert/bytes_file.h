// A host file over bytes held by the caller: the module reads them where
// they are, so bytes given to a conversion are never copied.
#pragma once

#include <cstdint>
#include <string_view>

#include "fftfilter.h"

namespace fft::convert {

class BytesFile {
   public:
    // bytes must outlive the file.
    explicit BytesFile(std::string_view bytes);
    BytesFile(const BytesFile&) = delete;
    BytesFile& operator=(const BytesFile&) = delete;

    HostFile* file() { return &host_; }

   private:
    static BytesFile& Of(HostFile* file);
    static int32_t Read(HostFile* file, void* buffer, uint32_t size, uint32_t* filled);
    static int32_t Seek(HostFile* file, uint32_t origin, uint32_t offset);
    static int32_t Tell(HostFile* file, uint32_t* offset);
    static int32_t GetInfo(HostFile* file, uint32_t code, void* info);
    static int32_t Seek64(HostFile* file, uint32_t origin, uint32_t low, uint32_t high);
    static int32_t Tell64(HostFile* file, uint64_t* offset);

    HostFile host_{};  // first, so that the routines recover the file
    std::string_view bytes_;
    uint64_t position_ = 0;
};

}  // namespace fft::convert
