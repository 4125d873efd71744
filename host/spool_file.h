// Bytes set aside while a document is read and copied into the output at
// its end. A writer whose output puts something after a streamed member
// (the json text) collects that part here, in an anonymous temporary file,
// so that memory stays the same whatever the document's size.
#pragma once

#include <cstdio>
#include <string_view>

#include "output_stream.h"

namespace fft::host {

class SpoolFile {
   public:
    SpoolFile() = default;
    ~SpoolFile();
    SpoolFile(const SpoolFile&) = delete;
    SpoolFile& operator=(const SpoolFile&) = delete;

    // Appends bytes; the file is created by the first write. After a
    // failure further writes are dropped and error() tells why.
    void Write(std::string_view bytes);
    // Copies everything written so far to out and empties the spool.
    // Returns false, leaving out partly written, when reading it back
    // fails; error() then tells why.
    bool CopyTo(OutputStream& out);
    // errno of the first failure, 0 if none.
    int error() const { return error_; }

   private:
    std::FILE* file_ = nullptr;
    int error_ = 0;
};

}  // namespace fft::host
