/*
 * Passes buffered bytes to the sink and keeps the first failure in error_. After that the sink
 * gets nothing more, and whatever writers still send is dropped.
 */
#include "formats/output/output_stream.h"

#include <cstring>
#include <utility>

namespace fft::formats {

void OutputStream::WriteLarge(std::string_view bytes) {
    Flush();
    // The buffer is empty here, so 32768 bytes still fit and 32769 go straight to the sink.
    if (bytes.size() > sizeof buffer_) {
        // Too large to buffer: straight through.
        if (error_ == 0) error_ = sink_->Write(bytes);
        return;
    }
    std::memcpy(buffer_, bytes.data(), bytes.size());
    used_ = bytes.size();
}

void OutputStream::Flush() {
    if (used_ == 0) return;
    if (error_ == 0) error_ = sink_->Write(std::string_view(buffer_, used_));
    // Emptied after a failure too, or Put would write past the buffer's end.
    used_ = 0;
}

void OutputStream::WriteFromFile(int fd, uint64_t size) {
    Flush();
    if (error_ == 0 && size != 0) error_ = sink_->WriteFromFile(fd, size);
}

void OutputStream::Fail(int error, std::string reason) {
    if (error_ != 0) return;
    Fail(error);
    reason_ = std::move(reason);
}

void OutputStream::FailTemporary(int error, std::string reason) {
    if (error_ != 0) return;
    Fail(error, std::move(reason));
    // Reached only when this failure is the first, so the flag describes error_.
    temporary_ = true;
}

std::string OutputStream::ErrorText() const {
    if (!reason_.empty()) return reason_;
    return error_ != 0 ? std::strerror(error_) : std::string();
}

bool OutputStream::Finish() {
    Flush();
    if (error_ == 0) error_ = sink_->Flush();
    return error_ == 0;
}

}  // namespace fft::formats
