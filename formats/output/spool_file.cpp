#include "formats/output/spool_file.h"
#include "formats/output/temporary_file.h"

#include "host/last_error.h"

namespace fft::formats {

using host::LastError;

SpoolFile::~SpoolFile() {
    if (file_ != nullptr) std::fclose(file_);
}

int SpoolFile::Write(std::string_view bytes) {
    if (error_ != 0 || bytes.empty()) return error_;
    if (memory_.size() + bytes.size() <= memoryLimit_) {
        memory_.append(bytes);
        return 0;
    }
    // Memory is full: what it holds goes to the file in one write, and so
    // does a piece too large to wait in memory.
    if (!memory_.empty()) {
        Spill(memory_);
        memory_.clear();
    }
    if (bytes.size() >= memoryLimit_) {
        Spill(bytes);
    } else {
        memory_.append(bytes);
    }
    return error_;
}

void SpoolFile::Spill(std::string_view bytes) {
    if (error_ != 0) return;
    errno = 0;
    if (file_ == nullptr) {
        file_ = OpenTemporaryFile();
        // Unbuffered: every spill is one large write of its own.
        if (file_ == nullptr || std::setvbuf(file_, nullptr, _IONBF, 0) != 0) {
            error_ = LastError();
            return;
        }
    }
    if (std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) {
        error_ = LastError();
        return;
    }
    fileSize_ += bytes.size();
}

bool SpoolFile::CopyTo(OutputStream& out) {
    if (error_ != 0) return false;
    if (file_ != nullptr) {
        out.WriteFromFile(::fileno(file_), fileSize_);
        std::fclose(file_);
        file_ = nullptr;
        fileSize_ = 0;
    }
    out.Write(memory_);
    memory_.clear();
    return true;
}

}  // namespace fft::formats
