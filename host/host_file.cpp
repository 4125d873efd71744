#include "host/host_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <utility>

#include "host/last_error.h"

namespace fft::host {
namespace {

// Statuses the routines answer; only 0 means success to the module.
constexpr int32_t kOk = 0;
constexpr int32_t kUnsupported = 1;

}  // namespace

std::unique_ptr<PosixHostFile> PosixHostFile::Open(const std::string& path, bool offer64Bit,
                                                   std::string& error, const std::string& name) {
    const std::string& shown = name.empty() ? path : name;
    // O_NONBLOCK so that a FIFO is refused below instead of blocking the
    // open; on a regular file it changes nothing.
    int fd;
    do {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        error = "cannot open '" + shown + "': " + std::strerror(errno);
        return nullptr;
    }
    // Only a regular file can be read and positioned as the module needs. A
    // directory even opens, but every read of it would fail: the module
    // would see an empty document.
    struct stat info {};
    const char* reason = nullptr;
    if (::fstat(fd, &info) != 0) {
        reason = std::strerror(errno);
    } else if (!S_ISREG(info.st_mode)) {
        reason = S_ISDIR(info.st_mode) ? std::strerror(EISDIR) : "not a regular file";
    }
    if (reason != nullptr) {
        ::close(fd);
        error = "cannot open '" + shown + "': " + reason;
        return nullptr;
    }
    std::unique_ptr<PosixHostFile> file(new PosixHostFile(fd, offer64Bit, path));
    file->size_ = static_cast<uint64_t>(info.st_size);
    file->device_ = info.st_dev;
    file->inode_ = info.st_ino;
    file->modifiedSeconds_ = info.st_mtim.tv_sec;
    file->modifiedNanoseconds_ = info.st_mtim.tv_nsec;
    return file;
}

bool PosixHostFile::Sample(size_t limit, std::span<const uint8_t>& bytes) {
    if (!sample_) {
        // Room for the size at the open and one byte more, where the read
        // of 0 bytes that ends the file is met. Only that read, or a short
        // one that ends at the size (EndsAtOpenSize), is the end, since the
        // size may be wrong (a file of /proc shows 0), and a sample that
        // fills its room grows up to the limit.
        size_t room = static_cast<size_t>(std::min<uint64_t>(size_ + 1, limit));
        auto sample = std::make_unique_for_overwrite<uint8_t[]>(room);
        size_t total = 0;
        bool ended = false;
        while (total < room) {
            const size_t asked = room - total;
            const ssize_t n = ::pread(fd_, sample.get() + total, asked, static_cast<off_t>(total));
            if (n < 0) {
                if (errno == EINTR) continue;
                if (readError_ == 0) readError_ = LastError();
                return false;
            }
            if (n == 0) {
                ended = true;
                break;
            }
            total += static_cast<size_t>(n);
            if (EndsAtOpenSize(total, static_cast<size_t>(n), asked)) {
                ended = true;
                break;
            }
            if (total == room && room < limit) {
                auto larger = std::make_unique_for_overwrite<uint8_t[]>(limit);
                std::memcpy(larger.get(), sample.get(), total);
                sample = std::move(larger);
                room = limit;
            }
        }
        sample_ = sample.release();
        sampled_ = total;
        sampledWhole_ = ended;
    }
    bytes = std::span<const uint8_t>(sample_, static_cast<size_t>(sampled_));
    return true;
}

bool PosixHostFile::IsAt(const std::string& path) const {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && info.st_dev == device_ && info.st_ino == inode_;
}

bool PosixHostFile::ChangedSinceOpen() const {
    // What cannot be looked at any more counts as changed: the conversion
    // cannot be shown to be of the file the user named. One look at the
    // path does for both questions: where it still names the open file, its
    // size and modification time are that file's.
    struct stat now {};
    if (::stat(path_.c_str(), &now) != 0 || now.st_dev != device_ || now.st_ino != inode_) {
        return true;
    }
    return static_cast<uint64_t>(now.st_size) != size_ || now.st_mtim.tv_sec != modifiedSeconds_ ||
           now.st_mtim.tv_nsec != modifiedNanoseconds_;
}

PosixHostFile::PosixHostFile(int fd, bool offer64Bit, std::string path)
    : HostFileAdapter(OfferedRoutines{true, offer64Bit, offer64Bit}),
      fd_(fd),
      offer64Bit_(offer64Bit),
      path_(std::move(path)) {}

PosixHostFile::~PosixHostFile() {
    ::close(fd_);
    delete[] sample_;
}

int32_t PosixHostFile::Read(void* buffer, uint32_t size, uint32_t* filled) {
    ++calls_.read;
    *filled = 0;
    // pread takes a signed offset; beyond it there is nothing to read.
    constexpr uint64_t kMaxOffset = std::numeric_limits<off_t>::max();
    if (position_ > kMaxOffset) return kOk;
    auto* out = static_cast<unsigned char*>(buffer);
    uint32_t total = 0;
    if (sample_ && position_ < sampled_) {
        total = static_cast<uint32_t>(std::min<uint64_t>(size, sampled_ - position_));
        std::memcpy(out, sample_ + position_, total);
    }
    if (sample_ && sampledWhole_ && position_ + total >= sampled_) {
        size = total;  // the end of the file, as the sample found it
    }
    // A short read is not the end of the file; only a read of 0 bytes is,
    // or a short one that ends at the size the file had when it was opened.
    while (total < size) {
        const uint64_t at = position_ + total;
        if (at > kMaxOffset) break;
        const uint32_t asked = size - total;
        const ssize_t n = ::pread(fd_, out + total, asked, static_cast<off_t>(at));
        if (n < 0) {
            if (errno == EINTR) continue;
            if (readError_ == 0) readError_ = LastError();
            return LastError();
        }
        if (n == 0) break;
        total += static_cast<uint32_t>(n);
        if (EndsAtOpenSize(at + static_cast<uint64_t>(n), static_cast<size_t>(n), asked)) break;
    }
    position_ += total;
    *filled = total;
    return kOk;
}

int32_t PosixHostFile::Seek(uint32_t origin, uint32_t offset) {
    ++calls_.seek;
    // The module positions only absolutely (origin 0).
    if (origin != 0) return EINVAL;
    position_ = offset;
    return kOk;
}

int32_t PosixHostFile::Tell(uint32_t* offset) {
    ++calls_.tell;
    *offset = static_cast<uint32_t>(position_);
    return kOk;
}

int32_t PosixHostFile::GetInfo(uint32_t code, void*) {
    ++calls_.getInfo;
    return code == FFT_HOSTFILE_INFO_64BIT && offer64Bit_ ? kOk : kUnsupported;
}

int32_t PosixHostFile::Seek64(uint32_t origin, uint32_t low, uint32_t high) {
    ++calls_.seek64;
    if (origin != 0) return EINVAL;
    position_ = (uint64_t{high} << 32) | low;
    return kOk;
}

int32_t PosixHostFile::Tell64(uint64_t* offset) {
    ++calls_.tell64;
    *offset = position_;
    return kOk;
}

}  // namespace fft::host
