// The output of one input in a batch, held until its turn on standard
// output. The first kMemoryLimit bytes are kept in memory; beyond that the
// output goes on into an anonymous temporary file, so that many small
// outputs cost no file at all and a large one costs no memory.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace fft::host {

class HeldOutput {
   public:
    static constexpr size_t kMemoryLimit = 64 * 1024;

    // Opens the stream writers write into; null with errno set on failure.
    static std::unique_ptr<HeldOutput> Open();
    ~HeldOutput();
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;

    // The stream to write the output into, until Close.
    std::FILE* stream() const { return stream_; }
    // Ends writing; false with errno set when something could not be kept.
    bool Close();
    // Copies everything held to out; false with errno set on failure.
    bool CopyTo(std::FILE* out);

   private:
    HeldOutput() = default;
    static ssize_t Write(void* cookie, const char* data, size_t size);

    std::FILE* stream_ = nullptr;
    std::string memory_;
    std::FILE* spill_ = nullptr;  // once memory_ is full
    int error_ = 0;
};

}  // namespace fft::host
