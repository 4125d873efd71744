// Sets host option 112 (the stream's buffer size in kilobytes) for the
// lifetime of the guard and unsets it afterwards. The option is process-wide
// and read by VwLocalUp: set it before streams are created, not while other
// threads create theirs.
#pragma once

#include <cstdint>

#include "fftut.h"

namespace fft::test {

class BufferOption {
   public:
    explicit BufferOption(uint32_t kilobytes) {
        UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kilobytes, sizeof kilobytes);
    }
    ~BufferOption() { UTSetGlobalOption(FFT_OPTION_BUFFER_KB, nullptr, 0); }
    BufferOption(const BufferOption&) = delete;
    BufferOption& operator=(const BufferOption&) = delete;
};

}  // namespace fft::test
