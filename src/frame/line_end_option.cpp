// The host's request for line ends, read from its global options.
#include "frame/line_end_option.h"

#include <cstdint>
#include <cstring>

#include "fftut.h"

bool LineEndsRequested() {
    // Zero-filled, so a value shorter than a word reads as if its missing
    // high-order bytes were 0.
    uint8_t value[FFT_OPTION_MAX_SIZE] = {};
    uint32_t size = sizeof value;
    if (UTGetGlobalOption(FFT_OPTION_LINE_ENDS, value, &size) != 0) return false;
    uint32_t word = 0;
    static_assert(sizeof word <= sizeof value);
    std::memcpy(&word, value, sizeof word);
    return word != 0;
}
