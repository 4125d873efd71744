#include "formats/spool_file.h"

#include <cerrno>

namespace fft::formats {
namespace {

int LastError() { return errno != 0 ? errno : EIO; }

}  // namespace

SpoolFile::~SpoolFile() {
    if (file_ != nullptr) std::fclose(file_);
}

int SpoolFile::Write(std::string_view bytes) {
    if (error_ != 0 || bytes.empty()) return error_;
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
    errno = 0;
    if (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0) {
        error_ = LastError();
        return false;
    }
    char chunk[1 << 14];
    size_t got = 0;
    while ((got = std::fread(chunk, 1, sizeof chunk, file_)) > 0) {
        out.Write(std::string_view(chunk, got));
    }
    if (std::ferror(file_)) {
        error_ = LastError();
        return false;
    }
    std::fclose(file_);
    file_ = nullptr;
    return true;
}

}  // namespace fft::formats
