// Where an OutputStream's bytes go: a stdio stream (FileSink), a descriptor
// (DescriptorSink), a string in memory (StringSink), or a spool that holds
// them for later (spool_file.h). Each call answers 0 or the errno of its
// failure; the stream keeps the first failure and sends nothing more after
// it.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

namespace fft::formats {

class ByteSink {
   public:
    virtual ~ByteSink() = default;
    // Takes all of bytes (never empty).
    virtual int Write(std::string_view bytes) = 0;
    // Hands on what was taken so far, as far as the sink can.
    virtual int Flush() { return 0; }
    // Takes the first size bytes of the open file fd, as Write would take
    // them, without moving the file's offset. This reads them in pieces
    // and hands each to Write; a failed read answers its errno (EIO for
    // bytes missing at the file's end).
    virtual int WriteFromFile(int fd, uint64_t size);
};

// A stdio stream, not owned; it must stay open while the sink is used.
class FileSink final : public ByteSink {
   public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    int Write(std::string_view bytes) override;
    int Flush() override;
    // Copies inside the kernel (sendfile) where the stream's descriptor
    // takes it: a file, a pipe, a device. Elsewhere, or when the first
    // copy is refused, as the generic sink does.
    int WriteFromFile(int fd, uint64_t size) override;

   private:
    std::FILE* file_;
};

// A descriptor as it was opened, not owned, written by write(2) with no
// buffer of its own (the OutputStream in front is the buffer). A descriptor
// that does not block (standard output left O_NONBLOCK by whoever opened
// it) is waited on whenever it is full, until it takes more, so that a slow
// reader never fails the output.
class DescriptorSink final : public ByteSink {
   public:
    explicit DescriptorSink(int fd) : fd_(fd) {}
    int Write(std::string_view bytes) override;
    // Copies inside the kernel (sendfile) where the descriptor takes it,
    // as FileSink does.
    int WriteFromFile(int fd, uint64_t size) override;

   private:
    int fd_;
};

// A string in memory, which takes every byte.
class StringSink final : public ByteSink {
   public:
    int Write(std::string_view bytes) override {
        bytes_.append(bytes);
        return 0;
    }
    std::string& bytes() { return bytes_; }

   private:
    std::string bytes_;
};

}  // namespace fft::formats
