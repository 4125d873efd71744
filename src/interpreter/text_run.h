// Finding a run of plain text in the buffered input, many bytes at a time.
#pragma once

#include <cstddef>
#include <cstdint>

// Whether a byte is text: 0x42 to 0x5F, and 0x61 to 0xFF except 0xCA.
constexpr bool IsTextByte(uint8_t b) { return (b >= 0x42 && b <= 0x5F) || (b > 0x60 && b != 0xCA); }

inline constexpr uint8_t kSpaceByte = 0x40;

// The length of the run at the start of bytes[0, available) that the read
// loop reports as characters alone: text bytes and, when withSpaces, single
// spaces each followed by a text byte inside the range (such a space is
// held and reported just before that text). Meant for a point where no
// blank is pending, so a space in the run is never the second of two.
size_t TextRunLength(const uint8_t* bytes, size_t available, bool withSpaces);

// The same, one byte at a time: the reference the vector path is held to.
size_t TextRunLengthScalar(const uint8_t* bytes, size_t available, bool withSpaces);
