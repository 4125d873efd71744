#include "formats/output_stream.h"

#include <cerrno>
#include <cstring>

namespace fft::formats {

void OutputStream::Write(std::string_view bytes) {
    // An empty view may have no data at all, which memcpy must not be given.
    if (bytes.empty()) return;
    if (bytes.size() > sizeof buffer_ - used_) {
        Flush();
        if (bytes.size() > sizeof buffer_) {
            // Too large to buffer: straight through.
            if (error_ == 0 && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
                error_ = errno != 0 ? errno : EIO;
            }
            return;
        }
    }
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void OutputStream::Flush() {
    if (used_ == 0) return;
    errno = 0;
    if (error_ == 0 && std::fwrite(buffer_, 1, used_, file_) != used_) {
        error_ = errno != 0 ? errno : EIO;
    }
    used_ = 0;
}

bool OutputStream::Finish() {
    Flush();
    errno = 0;
    if (error_ == 0 && std::fflush(file_) != 0) error_ = errno != 0 ? errno : EIO;
    return error_ == 0;
}

}  // namespace fft::formats
