// Tests on eight bytes of text at once, for the writers' scans over text
// that is mostly letters: each looks at a 64-bit word loaded from the text
// (in memory order, whatever the byte order) and tells whether a byte of
// interest is among them, so that a scan steps eight bytes at a time and
// looks at single bytes only where one is.
#pragma once

#include <cstdint>
#include <cstring>

namespace fft::formats::words {

inline constexpr uint64_t kOnes = 0x0101010101010101;
inline constexpr uint64_t kHighBits = 0x8080808080808080;

// The eight bytes at text (which must hold as many).
inline uint64_t Load(const char* text) {
    uint64_t word;
    std::memcpy(&word, text, sizeof word);
    return word;
}

// A high bit set in some byte when a byte of word is below n (n at most
// 0x80); zero when none is.
constexpr uint64_t Below(uint64_t word, uint8_t n) {
    return (word - kOnes * n) & ~word & kHighBits;
}

// A high bit set in some byte when a byte of word equals c; zero when none
// does.
constexpr uint64_t Equal(uint64_t word, uint8_t c) { return Below(word ^ (kOnes * c), 1); }

// The bytes of word that continue a UTF-8 sequence (10xxxxxx).
constexpr int ContinuationBytes(uint64_t word) {
    // One in the low bit of each such byte, then the bytes summed into the
    // top one (at most 8, so no byte carries).
    const uint64_t ones = (word & ~(word << 1) & kHighBits) >> 7;
    return static_cast<int>((ones * kOnes) >> 56);
}

}  // namespace fft::formats::words
