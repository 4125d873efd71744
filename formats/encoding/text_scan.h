// Scans over UTF-8 text that is mostly letters, for the writers: each finds
// the next byte of interest (or counts bytes) sixteen bytes a step with
// SSE2 where the compiler targets it (every x86-64), then eight bytes a
// step in a 64-bit word, then byte by byte, so that the bytes that need
// nothing cost no test of their own. Every path gives the same answer.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace fft::formats::scan {
namespace word {

inline constexpr uint64_t kOnes = 0x0101010101010101;
inline constexpr uint64_t kHighBits = 0x8080808080808080;

// The eight bytes at text (which must hold as many), in memory order.
inline uint64_t Load(const char* text) {
    uint64_t value;
    std::memcpy(&value, text, sizeof value);
    return value;
}

// A high bit set in some byte when a byte of value is below n (n at most
// 0x80); zero when none is.
constexpr uint64_t Below(uint64_t value, uint8_t n) {
    return (value - kOnes * n) & ~value & kHighBits;
}

// A high bit set in some byte when a byte of value equals c; zero when
// none does.
constexpr uint64_t Equal(uint64_t value, uint8_t c) { return Below(value ^ (kOnes * c), 1); }

}  // namespace word

// The first byte in [at, end) that equals one of Bytes, or end.
template <uint8_t... Bytes>
const char* FindAnyOf(const char* at, const char* const end) {
#if defined(__SSE2__)
    while (end - at >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        __m128i hits = _mm_setzero_si128();
        ((hits =
              _mm_or_si128(hits, _mm_cmpeq_epi8(chunk, _mm_set1_epi8(static_cast<char>(Bytes))))),
         ...);
        if (const int mask = _mm_movemask_epi8(hits)) {
            return at + std::countr_zero(static_cast<unsigned>(mask));
        }
        at += 16;
    }
#endif
    while (end - at >= 8 && (word::Equal(word::Load(at), Bytes) | ...) == 0) at += 8;
    for (; at != end; ++at) {
        const auto b = static_cast<uint8_t>(*at);
        if (((b == Bytes) || ...)) return at;
    }
    return end;
}

// The first byte in [at, end) that JSON string content escapes (a control
// character, the quote or the backslash), or end.
inline const char* FindJsonEscape(const char* at, const char* const end) {
#if defined(__SSE2__)
    // A mask of the bytes at p..p+15 that are escaped.
    const auto escaped = [](const char* p) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const __m128i lastControl = _mm_set1_epi8(0x1F);
        // A byte is at most 0x1F when the unsigned maximum with 0x1F is 0x1F.
        const __m128i control = _mm_cmpeq_epi8(_mm_max_epu8(chunk, lastControl), lastControl);
        const __m128i quote = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('"'));
        const __m128i backslash = _mm_cmpeq_epi8(chunk, _mm_set1_epi8('\\'));
        return static_cast<unsigned>(
            _mm_movemask_epi8(_mm_or_si128(control, _mm_or_si128(quote, backslash))));
    };
    if (end - at >= 16) {
        const char* const last = end - 16;
        for (; at < last; at += 16) {
            if (const unsigned mask = escaped(at)) return at + std::countr_zero(mask);
        }
        // The last 16 bytes, which overlap bytes already found plain, so
        // that no byte is left to the scalar loops.
        if (const unsigned mask = escaped(last)) return last + std::countr_zero(mask);
        return end;
    }
#endif
    while (end - at >= 8) {
        const uint64_t value = word::Load(at);
        if ((word::Below(value, 0x20) | word::Equal(value, '"') | word::Equal(value, '\\')) != 0) {
            break;
        }
        at += 8;
    }
    for (; at != end; ++at) {
        const auto b = static_cast<uint8_t>(*at);
        if (b < 0x20 || b == '"' || b == '\\') return at;
    }
    return end;
}

// The bytes of [at, end) that continue a UTF-8 sequence (10xxxxxx).
inline size_t ContinuationBytes(const char* at, const char* const end) {
    size_t count = 0;
#if defined(__SSE2__)
    // As signed bytes, 0x80-0xBF are the ones below -64 (0xC0).
    const __m128i firstLead = _mm_set1_epi8(static_cast<char>(0xC0));
    const __m128i one = _mm_set1_epi8(1);
    while (end - at >= 16) {
        const __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
        const __m128i ones = _mm_and_si128(_mm_cmplt_epi8(chunk, firstLead), one);
        // The sixteen ones and zeros summed into two halves.
        const __m128i sums = _mm_sad_epu8(ones, _mm_setzero_si128());
        count += static_cast<size_t>(_mm_cvtsi128_si32(sums) + _mm_extract_epi16(sums, 4));
        at += 16;
    }
#endif
    for (; end - at >= 8; at += 8) {
        const uint64_t value = word::Load(at);
        // One in the low bit of each such byte, then the bytes summed into
        // the top one (at most 8, so no byte carries).
        const uint64_t ones = (value & ~(value << 1) & word::kHighBits) >> 7;
        count += static_cast<size_t>((ones * word::kOnes) >> 56);
    }
    for (; at != end; ++at) count += (static_cast<uint8_t>(*at) & 0xC0) == 0x80;
    return count;
}

}  // namespace fft::formats::scan
