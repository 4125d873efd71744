/*
 * Serves reads by copying out of one buffered block while tracking two positions: where the
 * caller's next read starts and where the inner file really stands. A read met from the block
 * moves only the first, so the two drift apart; PlaceInner closes the gap before a block read, the
 * fallback read or a tell. Seeks go to the inner file at once but leave the block in place, so a
 * seek back into it needs no new read.
 */
#include "python/src/read_ahead_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace fft::python {

ReadAheadFile::ReadAheadFile(HostFile* inner)
    : host_(FrontRoutines<ReadAheadFile>(*inner)),
      inner_(inner),
      block_(std::make_unique_for_overwrite<uint8_t[]>(kBlockSize)) {}

ReadAheadFile& ReadAheadFile::Of(HostFile* file) { return *reinterpret_cast<ReadAheadFile*>(file); }

bool ReadAheadFile::PlaceInner() {
    // Sequential block reads leave the inner file where the next block starts, so they pass here
    // without a seek.
    if (innerAt_ == position_) return true;
    if (inner_->seek64(inner_, 0, static_cast<uint32_t>(position_),
                       static_cast<uint32_t>(position_ >> 32)) != 0) {
        return false;
    }
    innerAt_ = position_;
    return true;
}

bool ReadAheadFile::Refill() {
    // Emptied before anything can fail, so a failed refill leaves no old bytes to be served.
    blockSize_ = 0;
    blockEndsFile_ = false;
    if (!PlaceInner()) return false;
    uint32_t got = 0;
    if (inner_->read(inner_, block_.get(), kBlockSize, &got) != 0) {
        // Where the inner file stands after a failure is its own affair.
        innerAt_ = ~uint64_t{0};
        return false;
    }
    blockStart_ = position_;
    blockSize_ = got;
    blockEndsFile_ = got < kBlockSize;
    innerAt_ = position_ + got;
    return true;
}

int32_t ReadAheadFile::Read(HostFile* file, void* buffer, uint32_t size, uint32_t* filled) {
    ReadAheadFile& self = Of(file);
    const auto inBlock = [&self](uint64_t at) {
        // The block's end counts as inside it. For a 300 KiB file the second block holds 45056
        // bytes from 262144, and a read at 307200 gets a count of 0 without asking the inner file.
        return at >= self.blockStart_ && at - self.blockStart_ <= self.blockSize_;
    };
    const auto blockEnd = [&self] { return self.blockStart_ + self.blockSize_; };
    // Served from the block when it holds the whole read, or all the file
    // has of it; else from a block read where this read starts.
    const bool served =
        inBlock(self.position_) && (blockEnd() - self.position_ >= size || self.blockEndsFile_);
    if (!served && !self.Refill()) {
        // The read as the inner file answers it alone: its own failure,
        // or the bytes it can still give.
        *filled = 0;
        if (!self.PlaceInner()) return EIO;
        const int32_t status = self.inner_->read(self.inner_, buffer, size, filled);
        if (status == 0) {
            self.position_ += *filled;
            self.innerAt_ = self.position_;
        } else {
            // No position equals all ones, so the next PlaceInner has to seek.
            self.innerAt_ = ~uint64_t{0};
        }
        return status;
    }
    const auto take = static_cast<uint32_t>(std::min<uint64_t>(size, blockEnd() - self.position_));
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
    // After a first 2 KiB read the inner file stands at the block's end, not at 2048, so it is
    // moved back before it answers.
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

}  // namespace fft::python
