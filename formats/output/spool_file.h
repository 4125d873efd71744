// Bytes set aside while a document is read and copied into the output
// later. A writer whose output puts something after a streamed member (the
// json text) collects that part here, and a batch holds each result for
// standard output here until its turn (an OutputStream over the spool). Up
// to the spool's memory limit the bytes are kept in memory, so small
// documents cost no file; beyond that they go on into an anonymous
// temporary file, written in pieces of that limit, so that memory stays the
// same whatever the document's size and the file takes few large writes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "formats/output/byte_sink.h"
#include "formats/output/output_stream.h"

namespace fft::formats {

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
    // Copies everything written so far to out and empties the spool; the
    // file's part goes through out's WriteFromFile, so a failure to read it
    // back fails out like a failed write. Returns false when the spool had
    // failed (nothing is copied then; error() tells why).
    bool CopyTo(OutputStream& out);
    // errno of the first failure, 0 if none.
    int error() const { return error_; }
    // What the spool holds in memory; a write of at least this much goes
    // to the file as it is, with no copy.
    size_t memoryLimit() const { return memoryLimit_; }

   private:
    // Appends bytes to the file, creating it first.
    void Spill(std::string_view bytes);

    size_t memoryLimit_;
    std::string memory_;         // the bytes after the file's, at most memoryLimit_
    std::FILE* file_ = nullptr;  // unbuffered; the first fileSize_ bytes, once memory was full
    uint64_t fileSize_ = 0;
    int error_ = 0;
};

}  // namespace fft::formats
