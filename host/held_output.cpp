/*
 * Collects one output behind a stdio stream whose bytes arrive at Write, which keeps them in
 * memory and later in a temporary file. The memory always holds the beginning and the spill file
 * the rest, so CopyTo replays them in that order. Close has to come before CopyTo, since stdio may
 * still buffer the last bytes.
 */
#include "held_output.h"

#include <cerrno>

namespace fft::host {

std::unique_ptr<HeldOutput> HeldOutput::Open() {
    std::unique_ptr<HeldOutput> held(new HeldOutput());
    cookie_io_functions_t io{};
    io.write = &HeldOutput::Write;
    held->stream_ = ::fopencookie(held.get(), "w", io);
    if (held->stream_ == nullptr) return nullptr;
    return held;
}

HeldOutput::~HeldOutput() {
    // The stream goes first: closing it can flush through Write, which may still use the spill
    // file.
    if (stream_ != nullptr) std::fclose(stream_);
    if (spill_ != nullptr) std::fclose(spill_);
}

ssize_t HeldOutput::Write(void* cookie, const char* data, size_t size) {
    auto& self = *static_cast<HeldOutput*>(cookie);
    // A write that does not fit goes to the file whole: 65000 bytes held plus 4096 exceed 65536.
    // Once the file exists, even small writes follow it there, which keeps the order.
    if (self.spill_ == nullptr && self.memory_.size() + size <= kMemoryLimit) {
        self.memory_.append(data, size);
        return static_cast<ssize_t>(size);
    }
    if (self.spill_ == nullptr) {
        self.spill_ = std::tmpfile();
        if (self.spill_ == nullptr) {
            self.error_ = errno;
            return -1;
        }
    }
    if (std::fwrite(data, 1, size, self.spill_) != size) {
        self.error_ = errno != 0 ? errno : EIO;
        return -1;
    }
    return static_cast<ssize_t>(size);
}

bool HeldOutput::Close() {
    const int closed = std::fclose(stream_);
    stream_ = nullptr;
    if (error_ != 0 || closed != 0) {
        errno = error_ != 0 ? error_ : errno;
        return false;
    }
    if (spill_ != nullptr && std::fflush(spill_) != 0) return false;
    return true;
}

bool HeldOutput::CopyTo(std::FILE* out) {
    errno = 0;
    if (std::fwrite(memory_.data(), 1, memory_.size(), out) != memory_.size()) return false;
    if (spill_ != nullptr) {
        std::rewind(spill_);
        char buffer[1 << 15];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, spill_)) > 0) {
            if (std::fwrite(buffer, 1, n, out) != n) return false;
        }
        if (std::ferror(spill_)) return false;
    }
    return true;
}

}  // namespace fft::host
