// A buffer in front of a ByteSink that remembers the first error. Every
// output format writes through one, so a full disk or a closed pipe is
// noticed once and reported by whoever finishes the output.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "formats/encoding/codepage.h"
#include "formats/output/byte_sink.h"
#include "host/last_error.h"

namespace fft::formats {

class OutputStream {
   public:
    // The bytes held before they are written to the sink.
    static constexpr size_t kBufferSize = size_t{1} << 15;

    // sink is not owned; it must outlive the stream.
    explicit OutputStream(ByteSink& sink) : sink_(&sink) {}
    // Over a stdio stream, not owned; it must stay open until Finish has
    // been called.
    explicit OutputStream(std::FILE* file) : file_(file), sink_(&file_) {}
    ~OutputStream() { Flush(); }
    OutputStream(const OutputStream&) = delete;
    OutputStream& operator=(const OutputStream&) = delete;

    void Write(std::string_view bytes) {
        // Bytes that fit are copied here, the rest written by WriteLarge.
        // An empty view may have no data at all, which memcpy must not be
        // given.
        if (!bytes.empty() && bytes.size() <= sizeof buffer_ &&
            used_ <= sizeof buffer_ - bytes.size()) [[likely]] {
            std::memcpy(buffer_ + used_, bytes.data(), bytes.size());
            used_ += bytes.size();
            return;
        }
        if (!bytes.empty()) WriteLarge(bytes);
    }
    void Put(char c) {
        if (used_ == sizeof buffer_) Flush();
        buffer_[used_++] = c;
    }
    // Whether Put(glyph) copies the whole slot into the buffer, writing
    // nothing to the sink.
    bool HasRoomFor(const Glyph& glyph) const noexcept {
        // used_ never passes the buffer's size, so this is one comparison
        // with a constant.
        return used_ <= sizeof buffer_ - sizeof glyph;
    }
    // One character's text from a glyph table: all eight bytes of the slot
    // are copied where they fit, the bytes past its size left as scratch
    // that the next write covers.
    void Put(const Glyph& glyph) {
        if (!HasRoomFor(glyph)) [[unlikely]] {
            Write(glyph.view());
            return;
        }
        PutFitting(glyph);
    }
    // Put(glyph) where HasRoomFor(glyph).
    void PutFitting(const Glyph& glyph) noexcept {
        const size_t size = glyph.size;  // read before the copy, which may alias it
        std::memcpy(buffer_ + used_, &glyph, sizeof glyph);
        used_ += size;
    }
    // Appends the first size bytes of the open file fd, through the sink's
    // own copy (see ByteSink::WriteFromFile).
    void WriteFromFile(int fd, uint64_t size);
    // Writes the buffered bytes and flushes the sink; true when every byte
    // so far reached it.
    bool Finish();
    // Records a failure met by a writer outside the stream itself (a
    // temporary file it spools to), unless an earlier one is recorded;
    // error is an errno value (0 is taken as EIO).
    void Fail(int error) {
        if (error_ == 0) error_ = host::ErrorOrEio(error);
    }
    // The same with the failure told in words (a library's own reason),
    // which ErrorText gives in place of the errno's text.
    void Fail(int error, std::string reason);
    // The same for a failure of a temporary file that a writer spools to
    // (reason: TemporaryFileFailure or TemporaryWriteFailure): the output
    // itself did not fail, so a message names the folder, not the output.
    void FailTemporary(int error, std::string reason);
    // Whether the first failure was a temporary file's.
    bool temporaryFailed() const { return temporary_; }
    bool ok() const { return error_ == 0; }
    // errno of the first failure, 0 if none.
    int error() const { return error_; }
    // What the first failure was, for a message that names the output:
    // the reason it was recorded with, else the errno's text.
    std::string ErrorText() const;
    // Writes the buffered bytes to the sink, without flushing the sink.
    void Flush();
    // The bytes buffered, not yet written to the sink.
    size_t buffered() const { return used_; }

   private:
    // Write for bytes that do not fit in the room left.
    void WriteLarge(std::string_view bytes);

    FileSink file_{nullptr};  // the sink when built over a stdio stream
    ByteSink* sink_;
    int error_ = 0;
    std::string reason_;      // of the first failure, when it came with one
    bool temporary_ = false;  // the first failure was a temporary file's
    size_t used_ = 0;
    char buffer_[kBufferSize];
};

}  // namespace fft::formats
