// A buffered byte sink over a stdio stream that remembers its first error.
// Every output format writes through one, so a full disk or a closed pipe
// is noticed once and reported by whoever finishes the output.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>
#include <string_view>

namespace fft::host {

class OutputStream {
   public:
    // file is not owned; it must stay open until Finish has been called.
    explicit OutputStream(std::FILE* file) : file_(file) {}
    ~OutputStream() { Flush(); }
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    void Write(std::string_view bytes);
    void Put(char c) {
        if (used_ == sizeof buffer_) Flush();
        buffer_[used_++] = c;
    }
    // Writes the buffered bytes and flushes the stdio stream; true when
    // every byte so far reached it.
    bool Finish();
    bool ok() const { return error_ == 0; }
    // errno of the first failure, 0 if none.
    int error() const { return error_; }

   private:
    void Flush();

    std::FILE* file_;
    int error_ = 0;
    size_t used_ = 0;
    char buffer_[1 << 15];
};

}  // namespace fft::host
