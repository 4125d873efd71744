/*
 * Collects bytes in memory, then in a temporary file, and later copies them out in the order they
 * were written. The first error sticks and stops both writing and copying.
 */
#include "formats/spool_file.h"

#include "formats/file_copy.h"
#include "host/last_error.h"

namespace fft::formats {

using host::LastError;

SpoolFile::~SpoolFile() {
    if (file_ != nullptr) std::fclose(file_);
}

int SpoolFile::Write(std::string_view bytes) {
    if (error_ != 0 || bytes.empty()) return error_;
    // Once the file exists, even a small write goes there; adding it to memory would put it ahead
    // of earlier bytes.
    if (file_ == nullptr && memory_.size() + bytes.size() <= kMemoryLimit) {
        memory_.append(bytes);
        return 0;
    }
    errno = 0;
    if (file_ == nullptr) {
        file_ = std::tmpfile();
        if (file_ == nullptr) {
            error_ = LastError();
            return error_;
        }
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) error_ = LastError();
    return error_;
}

bool SpoolFile::CopyTo(OutputStream& out) {
    if (error_ != 0) return false;
    out.Write(memory_);
    memory_.clear();
    if (file_ == nullptr) return true;
    error_ = CopyFromStart(file_, [&out](std::string_view bytes) {
        out.Write(bytes);
        return 0;
    });
    // The file stays open here and the destructor closes it.
    if (error_ != 0) return false;
    std::fclose(file_);
    file_ = nullptr;
    return true;
}

}  // namespace fft::formats
