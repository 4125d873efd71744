/*
 * Counts the code points of UTF-8 that arrives in pieces of any size, and keeps the widest one and
 * a verdict on validity. Add jumps over ASCII runs with AsciiPrefix, sizes each other sequence by
 * its lead byte with Utf8SequenceLength, and leaves the check of the whole sequence to
 * CountSequence. A sequence cut off at the end of one call waits in carry_ for the next, so the
 * pieces must come in text order. After the first invalid sequence, later calls do nothing.
 */
#include "python/src/utf8_tally.h"

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "formats/utf8.h"

namespace fft::python {
size_t AsciiPrefix(const char* data, size_t size) {
    size_t i = 0;
#if defined(__SSE2__)
    // Sixteen bytes a step: the common case in every text format.
    while (size - i >= 16) {
        const __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(data + i));
        // One bit per byte, set where the byte is 0x80 or more; the lowest set bit is the first
        // such byte, so a mask of 0x0008 answers i + 3.
        const int high = _mm_movemask_epi8(block);
        if (high != 0) return i + static_cast<size_t>(__builtin_ctz(static_cast<unsigned>(high)));
        i += 16;
    }
#endif
    while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
    return i;
}

size_t Utf8SequenceLength(unsigned char lead) {
    if (lead < 0x80) return 1;
    // 0xC0 and 0xC1 could only start overlong forms, and leads above 0xF4 would pass U+10FFFF.
    if (lead >= 0xC2 && lead <= 0xDF) return 2;
    if (lead >= 0xE0 && lead <= 0xEF) return 3;
    if (lead >= 0xF0 && lead <= 0xF4) return 4;
    return 0;
}

bool Utf8Tally::CountSequence(std::string_view text) {
    const formats::Utf8Char c = formats::FirstUtf8(text);
    if (!c.valid || c.length != text.size()) return false;
    ++codePoints_;
    widest_ = std::max(widest_, c.codePoint);
    return true;
}

void Utf8Tally::Add(std::string_view bytes) {
    if (!valid_) return;
    if (carried_ > 0) {
        const size_t length = Utf8SequenceLength(static_cast<unsigned char>(carry_[0]));
        // With E2 82 carried and AC 41 arriving, length is 3 and take is 1; 41 is left for the
        // loop below.
        const size_t take = std::min(length - carried_, bytes.size());
        std::memcpy(carry_ + carried_, bytes.data(), take);
        carried_ += take;
        bytes.remove_prefix(take);
        if (carried_ < length) return;
        carried_ = 0;
        if (!CountSequence(std::string_view(carry_, length))) {
            valid_ = false;
            return;
        }
    }
    const char* const data = bytes.data();
    const size_t size = bytes.size();
    size_t i = 0;
    while (i < size) {
        const size_t ascii = AsciiPrefix(data + i, size - i);
        codePoints_ += ascii;
        i += ascii;
        if (i == size) break;
        const auto lead = static_cast<unsigned char>(data[i]);
        const size_t length = Utf8SequenceLength(lead);
        if (length == 0) {
            valid_ = false;
            return;
        }
        // At most three bytes are kept, as length is at most 4.
        if (size - i < length) {
            carried_ = size - i;
            std::memcpy(carry_, data + i, carried_);
            return;
        }
        if (!CountSequence(std::string_view(data + i, length))) {
            valid_ = false;
            return;
        }
        i += length;
    }
}

}  // namespace fft::python
