// A host file over bytes held by the caller: the module reads them where
// they are, so bytes given to a conversion are never copied.
#pragma once

#include <cstdint>
#include <string_view>

#include "fftfilter.h"
#include "host/host_file_adapter.h"

namespace fft::convert {

class BytesFile : public host::HostFileAdapter<BytesFile> {
   public:
    // bytes must outlive the file.
    explicit BytesFile(std::string_view bytes);

   private:
    friend host::HostFileAdapter<BytesFile>;

    // The module's routines (HostFileAdapter): reads of the bytes at the
    // position, which the seeks set.
    int32_t Read(void* buffer, uint32_t size, uint32_t* filled);
    int32_t Seek(uint32_t origin, uint32_t offset);
    int32_t Tell(uint32_t* offset);
    // The 64-bit routines are offered: bytes of 4 GiB and more are read whole.
    int32_t GetInfo(uint32_t code, void* info);
    int32_t Seek64(uint32_t origin, uint32_t low, uint32_t high);
    int32_t Tell64(uint64_t* offset);

    std::string_view bytes_;
    uint64_t position_ = 0;
};

}  // namespace fft::convert
