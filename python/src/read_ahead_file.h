// A host file that reads its inner file a block of 256 KiB at a time and
// answers the module's reads (2 KiB each unless told otherwise) from the
// block: one read of the file a block, in place of one system call for
// each of the module's buffers. Every answer the module gets is the one the
// inner file would have given it: the same bytes and counts, the same end,
// the same positions from tell, the inner file's own failures.
#pragma once

#include <cstdint>
#include <memory>

#include "fftfilter.h"
#include "python/src/front_file.h"

namespace fft::python {

class ReadAheadFile {
   public:
    // inner is not owned and must outlive this file. Its reads must come
    // short only at its end, as a PosixHostFile's do, and it must have the
    // 64-bit seek, with which this file positions it.
    explicit ReadAheadFile(HostFile* inner);
    ReadAheadFile(const ReadAheadFile&) = delete;
    ReadAheadFile& operator=(const ReadAheadFile&) = delete;

    HostFile* file() { return &host_; }

    static constexpr uint32_t kBlockSize = uint32_t{256} << 10;

   private:
    template <typename File>
    friend HostFile FrontRoutines(const HostFile& inner);

    static ReadAheadFile& Of(HostFile* file);
    static int32_t Read(HostFile* file, void* buffer, uint32_t size, uint32_t* filled);
    static int32_t Seek(HostFile* file, uint32_t origin, uint32_t offset);
    static int32_t Tell(HostFile* file, uint32_t* offset);
    static int32_t GetInfo(HostFile* file, uint32_t code, void* info);
    static int32_t Seek64(HostFile* file, uint32_t origin, uint32_t low, uint32_t high);
    static int32_t Tell64(HostFile* file, uint64_t* offset);

    // Puts the inner file where the module's reads are; false when it
    // cannot be positioned there.
    bool PlaceInner();
    // Reads the block at position_; false when the inner file failed.
    bool Refill();

    HostFile host_;  // first: the module's HostFile* is this record's address
    HostFile* inner_;
    std::unique_ptr<uint8_t[]> block_;
    uint64_t blockStart_ = 0;
    uint32_t blockSize_ = 0;
    bool blockEndsFile_ = false;  // the block came short: the file ends with it
    uint64_t position_ = 0;       // where the module's next read starts
    uint64_t innerAt_ = 0;        // where the inner file stands
};

}  // namespace fft::python
