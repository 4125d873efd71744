// Bytes set aside while a document is read and copied into the output
// later. A writer whose output puts something after a streamed member (the
// json text) collects that part here (an OutputStream over the spool). Up
// to the spool's memory limit the bytes are kept in memory, so small
// documents cost no file; beyond that they go on into an anonymous
// temporary file, in pieces of that limit, compressed by zstd at level 1
// (its fastest standard level), on a thread of zstd's own: the json
// members after the text compress to about a seventh, so the file of a
// large document takes a fraction of the disk the bytes would. Memory
// stays the same whatever the document's size: the limit, and the
// compressor's (about 5 MiB, made at the first spill) while the spool holds
// a file.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "formats/output/byte_sink.h"
#include "formats/output/output_stream.h"

struct ZSTD_CCtx_s;

namespace fft::formats {

// How a spool fills, here and in the batch's held outputs: bytes join
// memory while it stays within limit; past it, what memory holds goes to
// spill in one piece, and so do bytes of at least limit, where shorter ones
// start memory again.
template <typename Spill>
void SpoolBytes(std::string& memory, size_t limit, std::string_view bytes, Spill&& spill) {
    if (memory.size() + bytes.size() <= limit) {
        memory.append(bytes);
        return;
    }
    if (!memory.empty()) {
        spill(std::string_view(memory));
        memory.clear();
    }
    if (bytes.size() >= limit) {
        spill(bytes);
    } else {
        memory.append(bytes);
    }
}

class SpoolFile final : public ByteSink {
   public:
    static constexpr size_t kMemoryLimit = 64 * 1024;

    explicit SpoolFile(size_t memoryLimit = kMemoryLimit) : memoryLimit_(memoryLimit) {}
    ~SpoolFile() override;
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    // Appends bytes; the file is created once memory is full. After a
    // failure further writes are dropped; the answer and error() tell why.
    int Write(std::string_view bytes) override;
    // Copies everything written so far to out and empties the spool; a
    // failure to read the file back, or to decompress it, fails out like a
    // failed write. Returns false when the spool had failed (nothing is
    // copied then; error() tells why).
    bool CopyTo(OutputStream& out);
    // errno of the first failure, 0 if none.
    int error() const { return error_; }
    // What the spool holds in memory; a write of at least this much goes
    // to the file as it is, with no copy.
    size_t memoryLimit() const { return memoryLimit_; }
    // The bytes the file holds, compressed, and the bytes they stand for;
    // after CopyTo, those of the file it copied, until the next file.
    uint64_t fileSize() const { return fileSize_; }
    uint64_t spilled() const { return spilled_; }

   private:
    // Compresses bytes into the file, creating both first; with end, ends
    // the compressed frame, which the file then holds whole.
    void Spill(std::string_view bytes, bool end = false);
    // Writes the compressed bytes waiting in packed_ to the file.
    void WritePacked();
    // Decompresses the file into out.
    bool Unpack(OutputStream& out);
    void Reset();

    size_t memoryLimit_;
    std::string memory_;         // the bytes after the file's, at most memoryLimit_
    std::FILE* file_ = nullptr;  // unbuffered; fileSize_ compressed bytes, once memory was full
    uint64_t fileSize_ = 0;
    uint64_t spilled_ = 0;              // the bytes the file holds, before compression
    ZSTD_CCtx_s* compressor_ = nullptr;  // while the file is written
    bool unthreaded_ = false;            // zstd could start no thread for it
    std::string packed_;                 // compressed bytes on their way to the file
    size_t packedSize_ = 0;
    int error_ = 0;
};

}  // namespace fft::formats
