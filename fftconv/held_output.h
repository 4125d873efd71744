// The output of one input in a batch, held in a SpoolFile until its turn on
// standard output: writers write into stream(), a stdio stream whose bytes
// go to the spool.
#pragma once

#include <cstdio>
#include <memory>

#include "formats/spool_file.h"

namespace fft::fftconv {

class HeldOutput {
   public:
    // Opens the stream writers write into; null with errno set on failure.
    static std::unique_ptr<HeldOutput> Open();
    ~HeldOutput();
    HeldOutput(const HeldOutput&) = delete;
    HeldOutput& operator=(const HeldOutput&) = delete;

    // The stream to write the output into, until Close.
    std::FILE* stream() const { return stream_; }
    // Ends writing; false with errno set when something could not be kept.
    bool Close();
    // Copies everything held to out and flushes it; false with errno set on
    // failure.
    bool CopyTo(std::FILE* out);

   private:
    HeldOutput() = default;
    static ssize_t Write(void* cookie, const char* data, size_t size);

    std::FILE* stream_ = nullptr;
    formats::SpoolFile spool_;
};

}  // namespace fft::fftconv
