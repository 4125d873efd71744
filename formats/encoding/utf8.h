// Reading UTF-8 that may be damaged: file names can hold any bytes.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace fft::formats {

// The character at the start of a non-empty text.
struct Utf8Char {
    size_t length = 1;       // bytes it takes; for bytes that are not UTF-8,
                             // the longest start of a valid sequence, at least 1
    char32_t codePoint = 0;  // when valid
    bool valid = false;
};

// The first character of text, which must not be empty. Overlong forms,
// surrogates and code points past U+10FFFF are not valid. An invalid
// sequence is as long as the longest start of a valid one, so each damaged
// place counts once and the character after it is never swallowed.
Utf8Char FirstUtf8(std::string_view text);

// The UTF-8 of a code point (at most U+10FFFF).
std::string EncodeUtf8(char32_t c);

// text with each invalid sequence replaced by U+FFFD.
std::string ReplaceInvalidUtf8(std::string_view text);

}  // namespace fft::formats
