// Text-run scanning: 80 and then 32 bytes a step with SSE2, or byte by byte.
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

inline Masks Classify32(const uint8_t* p) {
    const Masks a = Classify16(p);
    const Masks b = Classify16(p + 16);
    return {a.notText | b.notText << 16, a.spaces | b.spaces << 16};
}

// Where the run at p ends inside its first 80 bytes, or 80 when it may go
// on past them (with spaces the last byte is left unjudged, as its next
// byte is not looked at). The stops are two masks, bytes 0 to 63 and 64 to
// 79; the length is picked from them without a branch on which holds the
// first stop.
inline size_t FirstStepLength(const uint8_t* p, bool withSpaces) {
    const Masks a = Classify32(p);
    const Masks b = Classify32(p + 32);
    const Masks c = Classify16(p + 64);
    const uint64_t notText = a.notText | uint64_t{b.notText} << 32;
    const uint64_t spaces = a.spaces | uint64_t{b.spaces} << 32;
    const uint64_t nextNotText = notText >> 1 | uint64_t{c.notText} << 63;
    const uint64_t spacedLow = (notText ^ spaces) | (spaces & nextNotText);
    const uint64_t spacedHigh = SpacedStops(c, 0x7FFFu);
    const uint64_t low = withSpaces ? spacedLow : notText;
    const uint64_t high = withSpaces ? spacedHigh : uint64_t{c.notText};
    // 63 when the low mask is empty, which the high one's count then
    // replaces: 63 + (64 + its stop - 63).
    const size_t inLow = static_cast<size_t>(__builtin_ctzll(low | uint64_t{1} << 63));
    const size_t inHigh = 64 + static_cast<size_t>(__builtin_ctzll(high | uint64_t{1} << 16));
    return inLow + static_cast<size_t>(low == 0) * (inHigh - 63);
}

}  // namespace

size_t TextRunLength(const uint8_t* bytes, size_t available, bool withSpaces) {
    size_t i = 0;
    // A first step of 80 bytes, a line of 80 columns, which a line end
    // ends, so that nearly every run of ordinary text ends inside it and
    // the test after it goes the same way run after run, where shorter
    // steps' tests went either way as the data chose. Then steps of 32.
    if (available >= 80) {
        const size_t length = FirstStepLength(bytes, withSpaces);
        if (length < 80) return length;
        i = withSpaces ? 79 : 80;
    }
    if (withSpaces) {
        while (i + 32 <= available) {
            const uint32_t stops = SpacedStops(Classify32(bytes + i), 0x7FFFFFFFu);
            if (stops != 0) return i + static_cast<size_t>(__builtin_ctz(stops));
            i += 31;
        }
    } else {
        while (i + 32 <= available) {
            const uint32_t stops = Classify32(bytes + i).notText;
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
