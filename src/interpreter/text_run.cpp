// Text-run scanning: 16 and then 32 bytes a step with SSE2, or byte by byte.
#include "interpreter/text_run.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

size_t TextRunLengthScalar(const uint8_t* bytes, size_t available, bool withSpaces) {
    size_t i = 0;
    while (i < available) {
        if (IsTextByte(bytes[i])) {
            ++i;
        } else if (withSpaces && bytes[i] == kSpaceByte && i + 1 < available &&
                   IsTextByte(bytes[i + 1])) {
            i += 2;
        } else {
            break;
        }
    }
    return i;
}

#if defined(__SSE2__)

namespace {

struct Masks {
    uint32_t notText;  // one bit per byte: set where the byte is not text
    uint32_t spaces;   // set where the byte is a space
};

// The masks of the 16 bytes at p.
inline Masks Classify16(const uint8_t* p) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    // b <= 0x41 where the unsigned minimum with 0x41 is b itself.
    const __m128i low = _mm_cmpeq_epi8(_mm_min_epu8(v, _mm_set1_epi8(0x41)), v);
    const __m128i x60 = _mm_cmpeq_epi8(v, _mm_set1_epi8(0x60));
    const __m128i xCA = _mm_cmpeq_epi8(v, _mm_set1_epi8(static_cast<char>(0xCA)));
    const __m128i space = _mm_cmpeq_epi8(v, _mm_set1_epi8(kSpaceByte));
    return {static_cast<uint32_t>(_mm_movemask_epi8(_mm_or_si128(low, _mm_or_si128(x60, xCA)))),
            static_cast<uint32_t>(_mm_movemask_epi8(space))};
}

// Where a step of text with single spaces stops: a byte that is neither
// text nor a space, or a space whose next byte is not text (every space is
// also counted as not text). The last byte, whose next is not in the masks,
// is left unjudged.
inline uint32_t SpacedStops(Masks m, uint32_t judged) {
    return ((m.notText ^ m.spaces) | (m.spaces & (m.notText >> 1))) & judged;
}

}  // namespace

size_t TextRunLength(const uint8_t* bytes, size_t available, bool withSpaces) {
    size_t i = 0;
    // A first step of 16 bytes, where most runs of ordinary text end, then
    // steps of 32, which cost less per byte.
    if (withSpaces) {
        if (available >= 16) {
            const uint32_t stops = SpacedStops(Classify16(bytes), 0x7FFFu);
            if (stops != 0) return static_cast<size_t>(__builtin_ctz(stops));
            i = 15;
        }
        while (i + 32 <= available) {
            const Masks a = Classify16(bytes + i);
            const Masks b = Classify16(bytes + i + 16);
            const uint32_t stops =
                SpacedStops({a.notText | b.notText << 16, a.spaces | b.spaces << 16}, 0x7FFFFFFFu);
            if (stops != 0) return i + static_cast<size_t>(__builtin_ctz(stops));
            i += 31;
        }
    } else {
        if (available >= 16) {
            const uint32_t stops = Classify16(bytes).notText;
            if (stops != 0) return static_cast<size_t>(__builtin_ctz(stops));
            i = 16;
        }
        while (i + 32 <= available) {
            const uint32_t stops =
                Classify16(bytes + i).notText | Classify16(bytes + i + 16).notText << 16;
            if (stops != 0) return i + static_cast<size_t>(__builtin_ctz(stops));
            i += 32;
        }
    }
    // The run reached i on a byte that is text or a space followed by text,
    // and whether a byte belongs depends only on it and the byte after it,
    // so the rest can be judged from i on its own.
    return i + TextRunLengthScalar(bytes + i, available - i, withSpaces);
}

#else

size_t TextRunLength(const uint8_t* bytes, size_t available, bool withSpaces) {
    return TextRunLengthScalar(bytes, available, withSpaces);
}

#endif
