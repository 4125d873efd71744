#include "convert/input_copy.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <span>

#include "convert/pending_file.h"
#include "formats/output/temporary_file.h"
#include "host/fft_recogniser.h"

namespace fft::convert {

// The copy's buffer: the start that recognition looks at, and one byte more.
constexpr size_t kBuffer = host::kRecognitionSample + 1;

InputCopy::~InputCopy() {
    UnwatchTemporary(watch_);
    if (!named_.empty()) ::unlink(named_.c_str());
    if (fd_ >= 0) ::close(fd_);
}

namespace {

// Reads from fd into buffer until it holds size bytes or fd ends; the bytes
// read, or -1 with errno set.
ssize_t ReadUpTo(int fd, char* buffer, size_t size) {
    size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, buffer + got, size - got);
        if (n == 0) break;
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        got += static_cast<size_t>(n);
    }
    return static_cast<ssize_t>(got);
}

// Writes all of bytes to fd; false with errno set.
bool WriteAll(int fd, const char* bytes, size_t size) {
    for (size_t done = 0; done < size;) {
        const ssize_t w = ::write(fd, bytes + done, size - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += static_cast<size_t>(w);
    }
    return true;
}

}  // namespace

bool InputCopy::Make(int fd, const std::string& shown, const char* tag, std::string& error,
                     const std::optional<std::string>& recogniseAs) {
    const std::string folder = formats::TemporaryFolder();
    fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd_ >= 0) {
        path_ = "/proc/self/fd/" + std::to_string(fd_);
        // Without /proc (a minimal container) the unnamed copy could not be
        // opened again by its path: a named one is made instead.
        if (::access(path_.c_str(), R_OK) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    if (fd_ < 0) {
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
    // The copy is made first, empty, so that an interrupt while the input
    // has sent nothing yet finds it to remove. Then the start is read, one
    // byte past what recognition looks at, so that it knows whether the
    // input goes on; then the rest in pieces of the same buffer.
    const std::unique_ptr<char[]> buffer(new char[kBuffer]);
    const ssize_t start = ReadUpTo(fd, buffer.get(), kBuffer);
    if (start < 0) {
        error = "cannot read " + shown + ": " + std::string(std::strerror(errno));
        return false;
    }
    if (recogniseAs) {
        const host::Recognition recognition = host::RecogniseFft(std::span<const uint8_t>(
            reinterpret_cast<const uint8_t*>(buffer.get()), static_cast<size_t>(start)));
        if (!recognition.looksLikeFft) {
            error = host::RefusalLine(*recogniseAs, recognition);
            return false;
        }
    }
    for (ssize_t n = start; n > 0;) {
        if (!WriteAll(fd_, buffer.get(), static_cast<size_t>(n))) {
            error = "cannot copy " + shown + " to a temporary file in '" + folder +
                    "': " + std::string(std::strerror(errno));
            return false;
        }
        do {
            n = ::read(fd, buffer.get(), kBuffer);
        } while (n < 0 && errno == EINTR);
        if (n < 0) {
            error = "cannot read " + shown + ": " + std::string(std::strerror(errno));
            return false;
        }
    }
    return true;
}

bool InputCopy::MakeOf(const std::string& path, const std::string& shown, std::string& error,
                       const std::optional<std::string>& recogniseAs) {
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = "cannot open " + shown + ": " + std::strerror(errno);
        return false;
    }
    const bool ok = Make(fd, shown, "input", error, recogniseAs);
    ::close(fd);
    return ok;
}

}  // namespace fft::convert
