// Bytes set aside while a document is read and copied into the output
// later. A writer whose output puts something after a streamed member (the
// json text) collects that part here, and a batch holds each result for
// standard output here until its turn (an OutputStream over the spool). The first kMemoryLimit
// bytes are kept in memory, so small documents cost no file; beyond that the bytes go on into an
// anonymous temporary file, so that memory stays the same whatever the document's size.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

#include "formats/byte_sink.h"
#include "formats/output_stream.h"

namespace fft::formats {

class SpoolFile final : public ByteSink {
   public:
    static constexpr size_t kMemoryLimit = 64 * 1024;

    SpoolFile() = default;
    ~SpoolFile();
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    // Appends bytes; the file is created once memory is full. After a
    // failure further writes are dropped; the answer and error() tell why.
    int Write(std::string_view bytes) override;
    // Copies everything written so far to out and empties the spool.
    // Returns false when the spool had failed (nothing is copied then) or
    // when reading it back fails (out is left partly written); error() then
    // tells why.
    bool CopyTo(OutputStream& out);
    // errno of the first failure, 0 if none.
    int error() const { return error_; }

   private:
    std::string memory_;         // the first bytes
    std::FILE* file_ = nullptr;  // the rest, once memory_ is full
    int error_ = 0;
};

}  // namespace fft::formats
