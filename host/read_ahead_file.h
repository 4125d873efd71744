// A host file that reads its inner file a block at a time (256 KiB, or less
// for a smaller file) and answers the module's reads (2 KiB each unless told
// otherwise) from the block: one read of the file a block, in place of one
// system call for each of the module's buffers. Every answer the module gets
// is the one the inner file would have given it: the same bytes and counts,
// the same end, the same positions from tell, the inner file's own failures.
//
// A block read that fails is not the module's failure: the bytes may still
// be there for the reads the module makes, which are then put to the inner
// file one by one until they leave that block's span, so a read fails only
// where the inner file fails that very read. readError() tells the failures
// the module met; the inner file's own record also holds those of the
// blocks, which the module may never have reached.
#pragma once

#include <cstdint>
#include <memory>

#include "fftfilter.h"
#include "host/front_file.h"

namespace fft::host {

class PosixHostFile;

class ReadAheadFile : public FrontFile<ReadAheadFile> {
   public:
    static constexpr uint32_t kBlockSize = uint32_t{256} << 10;

    // inner is not owned and must outlive this file. Its reads must come
    // short only at its end, as a PosixHostFile's do, and it must have the
    // 64-bit seek, with which this file positions it. blockSize is the size
    // of each block read, at most kBlockSize; a block of 0 bytes reads
    // nothing ahead: every call goes straight to the inner file.
    explicit ReadAheadFile(HostFile* inner, uint32_t blockSize = kBlockSize);
    ~ReadAheadFile();  // keeps its block for the thread's next file

    // The block for reading file, once sampled (PosixHostFile::Sample): none
    // where the sample holds the whole file, whose reads are answered from
    // memory already; else one byte more than the file had at its open, up
    // to kBlockSize, so a small input touches no more memory than it fills
    // and the block that reaches the end comes back short, which ends the
    // file without one more read.
    static uint32_t BlockFor(const PosixHostFile& file);

    // The status of the first of the module's reads that failed, 0 if none
    // did. Host applications check this, not the inner file's record, after
    // the run.
    int32_t readError() const { return readError_; }

   private:
    friend HostFileAdapter<ReadAheadFile>;

    // The module's routines but getInfo, which is the inner file's: each
    // keeps the position the module's reads are at.
    int32_t Read(void* buffer, uint32_t size, uint32_t* filled);
    int32_t Seek(uint32_t origin, uint32_t offset);
    int32_t Tell(uint32_t* offset);
    int32_t Seek64(uint32_t origin, uint32_t low, uint32_t high);
    int32_t Tell64(uint64_t* offset);

    // Whether the block holds the read of size bytes at position_: all of
    // it, or all the file has of it.
    bool Holds(uint32_t size) const;
    // Puts the inner file where the module's reads are; false when it
    // cannot be positioned there.
    bool PlaceInner();
    // Reads the block at position_; false when the inner file failed, whose
    // span is then read directly.
    bool Refill();
    // The module's read as the inner file answers it alone.
    int32_t ReadDirect(void* buffer, uint32_t size, uint32_t* filled);

    uint32_t capacity_;  // the size of each block read
    // kBlockSize bytes from the first block read on: the thread's kept one
    // when it is free, else one of its own.
    std::unique_ptr<uint8_t[]> block_;
    uint64_t blockStart_ = 0;
    uint32_t blockSize_ = 0;
    bool blockEndsFile_ = false;  // the block came short: the file ends with it
    // The span of the last block read that failed, read directly.
    uint64_t failedStart_ = 0;
    uint64_t failedEnd_ = 0;
    uint64_t position_ = 0;  // where the module's next read starts
    uint64_t innerAt_ = 0;   // where the inner file stands
    int32_t readError_ = 0;
};

}  // namespace fft::host
