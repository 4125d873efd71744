/*
 * Drains a descriptor into a temporary file and keeps a path for reading it back. MakeOf opens a
 * source by path and hands it to Make, which tries an unnamed file first and falls back to a
 * named, watched one. The object owns the copy, so path() must not be used after it is gone.
 */
#include "fftconv/input_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "fftconv/pending_file.h"
#include "formats/temporary_file.h"

namespace fft::fftconv {

InputCopy::~InputCopy() {
    // Unwatched first: once unlinked, the name may be taken by another file, which a signal must
    // not remove.
    UnwatchTemporary(watch_);
    if (!named_.empty()) ::unlink(named_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

bool InputCopy::Make(int fd, const std::string& shown, const char* tag, std::string& error) {
    const std::string folder = formats::TemporaryFolder();
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        // Opening this path starts at offset 0, whatever fd_'s own offset, and works only while
        // fd_ is open.
        path_ = "/proc/self/fd/" + std::to_string(fd_);
    } else {
        // Created and watched under one hold: a signal finds both or neither.
        const CleanupHold hold;
        std::string pattern = folder + "/fftconv-" + tag + ".XXXXXX";
        fd_ = ::mkostemp(pattern.data(), O_CLOEXEC);
        if (fd_ < 0) {
            error = "cannot create a temporary file for " + shown + " in '" + folder +
                    "': " + std::string(std::strerror(errno));
            return false;
        }
        path_ = named_ = pattern;
        watch_ = WatchTemporary(named_.c_str());
    }
    char buffer[1 << 16];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            error = "cannot read " + shown + ": " + std::string(std::strerror(errno));
            return false;
        }
        // A write may take less than asked: with n 65536 and 40000 taken, the next starts at
        // buffer + 40000 for 25536.
        for (ssize_t done = 0; done < n;) {
            const ssize_t w = ::write(fd_, buffer + done, static_cast<size_t>(n - done));
            if (w < 0) {
                if (errno == EINTR) continue;
                error = "cannot copy " + shown + " to a temporary file in '" + folder +
                        "': " + std::string(std::strerror(errno));
                return false;
            }
            done += w;
        }
    }
    return true;
}

bool InputCopy::MakeOf(const std::string& path, const std::string& shown, std::string& error) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = "cannot open " + shown + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = Make(fd, shown, "input", error);
    ::close(fd);
    return ok;
}

}  // namespace fft::fftconv
