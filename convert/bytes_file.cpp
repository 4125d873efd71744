#include "convert/bytes_file.h"

#include <algorithm>
#include <cstring>

namespace fft::convert {

BytesFile::BytesFile(std::string_view bytes) : bytes_(bytes) {
    host_.read = &Read;
    host_.seek = &Seek;
    host_.tell = &Tell;
    host_.getInfo = &GetInfo;
    host_.seek64 = &Seek64;
    host_.tell64 = &Tell64;
}

BytesFile& BytesFile::Of(HostFile* file) { return *reinterpret_cast<BytesFile*>(file); }

int32_t BytesFile::Read(HostFile* file, void* buffer, uint32_t size, uint32_t* filled) {
    BytesFile& f = Of(file);
    const uint64_t available = f.position_ < f.bytes_.size() ? f.bytes_.size() - f.position_ : 0;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(available, size));
    if (n != 0) std::memcpy(buffer, f.bytes_.data() + f.position_, n);
    f.position_ += n;
    *filled = n;
    return 0;
}

int32_t BytesFile::Seek(HostFile* file, uint32_t /*origin*/, uint32_t offset) {
    Of(file).position_ = offset;
    return 0;
}

int32_t BytesFile::Tell(HostFile* file, uint32_t* offset) {
    *offset = static_cast<uint32_t>(Of(file).position_);
    return 0;
}

// The 64-bit routines are offered: bytes of 4 GiB and more are read whole.
int32_t BytesFile::GetInfo(HostFile* /*file*/, uint32_t code, void* /*info*/) {
    return code == FFT_HOSTFILE_INFO_64BIT ? 0 : 1;
}

int32_t BytesFile::Seek64(HostFile* file, uint32_t /*origin*/, uint32_t low, uint32_t high) {
    Of(file).position_ = (uint64_t{high} << 32) | low;
    return 0;
}

int32_t BytesFile::Tell64(HostFile* file, uint64_t* offset) {
    *offset = Of(file).position_;
    return 0;
}

}  // namespace fft::convert
