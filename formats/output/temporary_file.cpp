/*
 * Opens nameless read-write files in the temporary folder and words their failures. A file is made
 * without a name where possible, else unlinked at once, so its space is freed when the stream
 * closes.
 */
#include "formats/output/temporary_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

namespace fft::formats {

std::string TemporaryFolder() {
    const char* dir = std::getenv("TMPDIR");
    return dir != nullptr && *dir != '\0' ? dir : "/tmp";
}

std::FILE* OpenTemporaryFile() {
    const std::string folder = TemporaryFolder();
    int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // EISDIR comes from kernels that do not know O_TMPFILE; other errors, such as a missing
    // folder, end in null.
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // No unnamed files there: a named one, its name removed at once.
        std::string pattern = folder + "/fftfilter.XXXXXX";
        fd = ::mkostemp(pattern.data(), O_CLOEXEC);
        // mkostemp has put the real name into pattern.
        if (fd >= 0) ::unlink(pattern.c_str());
    }
    if (fd < 0) return nullptr;
    std::FILE* file = ::fdopen(fd, "w+b");
    if (file == nullptr) {
        // close may overwrite the errno that the caller is to read.
        const int e = errno;
        ::close(fd);
        errno = e;
    }
    return file;
}

std::string TemporaryFileFailure(int error) {
    return "cannot create a temporary file in '" + TemporaryFolder() + "': " + std::strerror(error);
}

std::string TemporaryWriteFailure(int error) {
    return "cannot write a temporary file in '" + TemporaryFolder() + "': " + std::strerror(error);
}

}  // namespace fft::formats
