#include "host/read_ahead_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "host/host_file.h"

namespace fft::host {
namespace {

// The block of the thread's last read-ahead file, kept for its next one, so
// that a worker converting file after file allocates one block in all: a
// new block for each file would fault in its pages again, and from 128 KiB
// on take an mmap and an munmap, under the process's mmap_lock that the
// other workers wait for. Only the part a file's block reads fill is ever
// touched, so a small file still costs no more than its size.
thread_local std::unique_ptr<uint8_t[]> t_keptBlock;

}  // namespace

ReadAheadFile::ReadAheadFile(HostFile* inner, uint32_t blockSize)
    : FrontFile(inner), capacity_(std::min(blockSize, kBlockSize)) {}

ReadAheadFile::~ReadAheadFile() {
    // A second file open on the thread meanwhile may have kept its own.
    if (block_ && !t_keptBlock) t_keptBlock = std::move(block_);
}

uint32_t ReadAheadFile::BlockFor(const PosixHostFile& file) {
    if (file.sampledWhole()) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(file.size() + 1, kBlockSize));
}

bool ReadAheadFile::Holds(uint32_t size) const {
    if (position_ < blockStart_ || position_ - blockStart_ > blockSize_) return false;
    return blockStart_ + blockSize_ - position_ >= size || blockEndsFile_;
}

bool ReadAheadFile::PlaceInner() {
    if (innerAt_ == position_) return true;
    if (inner_->seek64(inner_, 0, static_cast<uint32_t>(position_),
                       static_cast<uint32_t>(position_ >> 32)) != 0) {
        return false;
    }
    innerAt_ = position_;
    return true;
}

bool ReadAheadFile::Refill() {
    blockSize_ = 0;
    blockEndsFile_ = false;
    if (!block_) {
        block_ = t_keptBlock ? std::move(t_keptBlock)
                             : std::make_unique_for_overwrite<uint8_t[]>(kBlockSize);
    }
    uint32_t got = 0;
    if (!PlaceInner() || inner_->read(inner_, block_.get(), capacity_, &got) != 0) {
        // Where the inner file stands after a failure is its own affair.
        innerAt_ = ~uint64_t{0};
        failedStart_ = position_;
        failedEnd_ = position_ + capacity_;
        return false;
    }
    blockStart_ = position_;
    blockSize_ = got;
    blockEndsFile_ = got < capacity_;
    innerAt_ = position_ + got;
    return true;
}

int32_t ReadAheadFile::ReadDirect(void* buffer, uint32_t size, uint32_t* filled) {
    *filled = 0;
    int32_t status = EIO;
    if (PlaceInner()) status = inner_->read(inner_, buffer, size, filled);
    if (status == 0) {
        position_ += *filled;
        innerAt_ = position_;
    } else {
        innerAt_ = ~uint64_t{0};
        if (readError_ == 0) readError_ = status;
    }
    return status;
}

int32_t ReadAheadFile::Read(void* buffer, uint32_t size, uint32_t* filled) {
    if (capacity_ == 0) return ReadDirect(buffer, size, filled);
    if (!Holds(size)) {
        // A read the block cannot hold gains nothing from one; a failed
        // block's span is read as the module asks, so that only the reads
        // the inner file fails fail.
        const bool inFailed = position_ >= failedStart_ && position_ < failedEnd_;
        if (size > capacity_ || inFailed || !Refill()) {
            return ReadDirect(buffer, size, filled);
        }
    }
    const auto take =
        static_cast<uint32_t>(std::min<uint64_t>(size, blockStart_ + blockSize_ - position_));
    if (take > 0) std::memcpy(buffer, block_.get() + (position_ - blockStart_), take);
    position_ += take;
    *filled = take;
    return 0;
}

int32_t ReadAheadFile::Seek(uint32_t origin, uint32_t offset) {
    const int32_t status = inner_->seek(inner_, origin, offset);
    if (status == 0) {
        position_ = offset;
        innerAt_ = offset;
    }
    return status;
}

int32_t ReadAheadFile::Tell(uint32_t* offset) {
    if (!PlaceInner()) return EIO;
    return inner_->tell(inner_, offset);
}

int32_t ReadAheadFile::Seek64(uint32_t origin, uint32_t low, uint32_t high) {
    const int32_t status = inner_->seek64(inner_, origin, low, high);
    if (status == 0) {
        position_ = (uint64_t{high} << 32) | low;
        innerAt_ = position_;
    }
    return status;
}

int32_t ReadAheadFile::Tell64(uint64_t* offset) {
    if (!PlaceInner()) return EIO;
    return inner_->tell64(inner_, offset);
}

}  // namespace fft::host
