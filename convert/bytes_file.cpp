/*
 * Serves the caller's bytes as a host file: reads copy from one 64-bit position and advance it,
 * and both widths of seek and tell work on that same position.
 */
#include "convert/bytes_file.h"

#include <algorithm>
#include <cstring>

namespace fft::convert {

BytesFile::BytesFile(std::string_view bytes)
    : HostFileAdapter(host::OfferedRoutines{}), bytes_(bytes) {}

int32_t BytesFile::Read(void* buffer, uint32_t size, uint32_t* filled) {
    // A seek may leave the position past the end; 0 then avoids an unsigned wrap, and the read
    // succeeds with 0 bytes filled.
    const uint64_t available = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
    const auto n = static_cast<uint32_t>(std::min<uint64_t>(available, size));
    if (n != 0) std::memcpy(buffer, bytes_.data() + position_, n);
    position_ += n;
    *filled = n;
    return 0;
}

int32_t BytesFile::Seek(uint32_t /*origin*/, uint32_t offset) {
    position_ = offset;
    return 0;
}

int32_t BytesFile::Tell(uint32_t* offset) {
    *offset = static_cast<uint32_t>(position_);
    return 0;
}

int32_t BytesFile::GetInfo(uint32_t code, void* /*info*/) {
    return code == FFT_HOSTFILE_INFO_64BIT ? 0 : 1;
}

int32_t BytesFile::Seek64(uint32_t /*origin*/, uint32_t low, uint32_t high) {
    // High 1 with low 16 gives position 4294967312.
    position_ = (uint64_t{high} << 32) | low;
    return 0;
}

int32_t BytesFile::Tell64(uint64_t* offset) {
    *offset = position_;
    return 0;
}

}  // namespace fft::convert
