#include "formats/byte_sink.h"

#include <cerrno>

namespace fft::formats {
namespace {

int LastError() { return errno != 0 ? errno : EIO; }

}  // namespace

int FileSink::Write(std::string_view bytes) {
    errno = 0;
    return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() ? 0 : LastError();
}

int FileSink::Flush() {
    errno = 0;
    return std::fflush(file_) == 0 ? 0 : LastError();
}

}  // namespace fft::formats
