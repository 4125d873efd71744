/*
 * Writes and flushes through a C stdio stream, answering 0 on success and otherwise LastError,
 * with errno cleared beforehand.
 */
#include "formats/byte_sink.h"

#include "host/last_error.h"

namespace fft::formats {

using host::LastError;

int FileSink::Write(std::string_view bytes) {
    errno = 0;
    return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() ? 0 : LastError();
}

int FileSink::Flush() {
    errno = 0;
    return std::fflush(file_) == 0 ? 0 : LastError();
}

}  // namespace fft::formats
