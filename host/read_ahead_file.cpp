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
    : host_(FrontRoutines<ReadAheadFile>(*inner)),
      inner_(inner),
      capacity_(std::min(blockSize, kBlockSize)) {}

ReadAheadFile::~ReadAheadFile() {
    // A second file open on the thread meanwhile may have kept its own.
    if (block_ && !t_keptBlock) t_keptBlock = std::move(block_);
}

uint32_t ReadAheadFile::BlockFor(const PosixHostFile& file) {
    if (file.sampledWhole()) return 0;
    return static_cast<uint32_t>(std::min<uint64_t>(file.size() + 1, kBlockSize));
}

ReadAheadFile& ReadAheadFile::Of(HostFile* file) { return *reinterpret_cast<ReadAheadFile*>(file); }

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

int32_t ReadAheadFile::Read(HostFile* file, void* buffer, uint32_t size, uint32_t* filled) {
    ReadAheadFile& self = Of(file);
    if (self.capacity_ == 0) return self.ReadDirect(buffer, size, filled);
    if (!self.Holds(size)) {
        // A read the block cannot hold gains nothing from one; a failed
        // block's span is read as the module asks, so that only the reads
        // the inner file fails fail.
        const bool inFailed =
            self.position_ >= self.failedStart_ && self.position_ < self.failedEnd_;
        if (size > self.capacity_ || inFailed || !self.Refill()) {
            return self.ReadDirect(buffer, size, filled);
        }
    }
    const auto take = static_cast<uint32_t>(
        std::min<uint64_t>(size, self.blockStart_ + self.blockSize_ - self.position_));
    if (take > 0)
        std::memcpy(buffer, self.block_.get() + (self.position_ - self.blockStart_), take);
    self.position_ += take;
    *filled = take;
    return 0;
}

int32_t ReadAheadFile::Seek(HostFile* file, uint32_t origin, uint32_t offset) {
    ReadAheadFile& self = Of(file);
    const int32_t status = self.inner_->seek(self.inner_, origin, offset);
    if (status == 0) {
        self.position_ = offset;
        self.innerAt_ = offset;
    }
    return status;
}

int32_t ReadAheadFile::Tell(HostFile* file, uint32_t* offset) {
    ReadAheadFile& self = Of(file);
    if (!self.PlaceInner()) return EIO;
    return self.inner_->tell(self.inner_, offset);
}

int32_t ReadAheadFile::GetInfo(HostFile* file, uint32_t code, void* info) {
    HostFile* inner = Of(file).inner_;
    return inner->getInfo(inner, code, info);
}

int32_t ReadAheadFile::Seek64(HostFile* file, uint32_t origin, uint32_t low, uint32_t high) {
    ReadAheadFile& self = Of(file);
    const int32_t status = self.inner_->seek64(self.inner_, origin, low, high);
    if (status == 0) {
        self.position_ = (uint64_t{high} << 32) | low;
        self.innerAt_ = self.position_;
    }
    return status;
}

int32_t ReadAheadFile::Tell64(HostFile* file, uint64_t* offset) {
    ReadAheadFile& self = Of(file);
    if (!self.PlaceInner()) return EIO;
    return self.inner_->tell64(self.inner_, offset);
}

}  // namespace fft::host
