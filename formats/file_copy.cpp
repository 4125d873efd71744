/*
 * Streams a file back through a fixed 32 KiB buffer, so memory use does not grow with the file.
 */
#include "formats/file_copy.h"

#include "host/last_error.h"

namespace fft::formats {

int CopyFromStart(std::FILE* from, const std::function<int(std::string_view)>& put) {
    errno = 0;
    if (std::fflush(from) != 0 || std::fseek(from, 0, SEEK_SET) != 0) return host::LastError();
    char chunk[1 << 15];
    for (;;) {
        errno = 0;
        const size_t got = std::fread(chunk, 1, sizeof chunk, from);
        if (got > 0) {
            if (const int error = put(std::string_view(chunk, got)); error != 0) return error;
        }
        // A short read means end of file or an error; ferror tells which.
        if (got < sizeof chunk) return std::ferror(from) ? host::LastError() : 0;
    }
}

}  // namespace fft::formats
