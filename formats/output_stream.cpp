#include "formats/output_stream.h"

#include <cstring>

namespace fft::formats {

void OutputStream::Write(std::string_view bytes) {
    // An empty view may have no data at all, which memcpy must not be given.
    if (bytes.empty()) return;
    if (bytes.size() > sizeof buffer_ - used_) {
        Flush();
        if (bytes.size() > sizeof buffer_) {
            // Too large to buffer: straight through.
            if (error_ == 0) error_ = sink_->Write(bytes);
            return;
        }
    }
    std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
}

void OutputStream::Flush() {
    if (used_ == 0) return;
    if (error_ == 0) error_ = sink_->Write(std::string_view(buffer_, used_));
    // Emptied after a failure too, since Put and Write count on finding room once Flush returns.
    used_ = 0;
}

bool OutputStream::Finish() {
    Flush();
    if (error_ == 0) error_ = sink_->Flush();
    return error_ == 0;
}

}  // namespace fft::formats
