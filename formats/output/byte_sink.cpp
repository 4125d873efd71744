#include "formats/output/byte_sink.h"

#include <poll.h>
#include <sys/sendfile.h>
#include <unistd.h>

#include <algorithm>
#include <memory>

#include "host/last_error.h"

namespace fft::formats {

using host::LastError;

namespace {

// What WriteFromFile copies from offset on, in pieces of kPiece bytes.
int CopyByReading(ByteSink& sink, int fd, uint64_t offset, uint64_t size) {
    constexpr size_t kPiece = size_t{1} << 16;
    const std::unique_ptr<char[]> piece(new char[kPiece]);
    while (offset < size) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(kPiece, size - offset));
        errno = 0;
        const ssize_t got = ::pread(fd, piece.get(), want, static_cast<off_t>(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return got == 0 ? EIO : LastError();
        if (const int error = sink.Write(std::string_view(piece.get(), static_cast<size_t>(got)));
            error != 0)
            return error;
        offset += static_cast<uint64_t>(got);
    }
    return 0;
}

// Waits until out, which does not block, can take more: 0, or the errno
// of the failed wait.
int WaitForRoom(int out) {
    pollfd ready{out, POLLOUT, 0};
    for (;;) {
        if (::poll(&ready, 1, -1) >= 0) return 0;
        if (errno != EINTR) return LastError();
    }
}

// Copies the first size bytes of fd to out by sendfile; where out takes
// none, the rest is read and handed to sink's Write.
int SendFile(ByteSink& sink, int out, int fd, uint64_t size) {
    off_t offset = 0;
    while (static_cast<uint64_t>(offset) < size) {
        constexpr uint64_t kMost = uint64_t{1} << 30;
        const size_t want =
            static_cast<size_t>(std::min<uint64_t>(kMost, size - static_cast<uint64_t>(offset)));
        errno = 0;
        const ssize_t sent = out < 0 ? -1 : ::sendfile(out, fd, &offset, want);
        if (sent > 0) continue;
        if (sent < 0 && errno == EINTR) continue;
        if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const int error = WaitForRoom(out); error != 0) return error;
            continue;
        }
        // A descriptor that takes no sendfile (a socket of another kind, a
        // stream in append mode) refuses before a byte moves: the rest is
        // read and written.
        if (sent < 0 && (out < 0 || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            return CopyByReading(sink, fd, static_cast<uint64_t>(offset), size);
        return sent == 0 ? EIO : LastError();
    }
    return 0;
}

}  // namespace

int ByteSink::WriteFromFile(int fd, uint64_t size) { return CopyByReading(*this, fd, 0, size); }

int FileSink::Write(std::string_view bytes) {
    errno = 0;
    return std::fwrite(bytes.data(), 1, bytes.size(), file_) == bytes.size() ? 0 : LastError();
}

int FileSink::Flush() {
    errno = 0;
    return std::fflush(file_) == 0 ? 0 : LastError();
}

int FileSink::WriteFromFile(int fd, uint64_t size) {
    // What the stream holds goes first; the copy then writes at the
    // descriptor's offset, where the stream's next write goes on.
    if (const int error = Flush(); error != 0) return error;
    return SendFile(*this, ::fileno(file_), fd, size);
}

int DescriptorSink::Write(std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
        if (n > 0) {
            bytes.remove_prefix(static_cast<size_t>(n));
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (const int error = WaitForRoom(fd_); error != 0) return error;
            continue;
        }
        return n == 0 ? EIO : LastError();
    }
    return 0;
}

int DescriptorSink::WriteFromFile(int fd, uint64_t size) { return SendFile(*this, fd_, fd, size); }

}  // namespace fft::formats
