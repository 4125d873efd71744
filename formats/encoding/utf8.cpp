/*
 * Decodes and encodes UTF-8 one character at a time. ReplaceInvalidUtf8 walks a text by calling
 * FirstUtf8 on what remains and dropping the length it reports, valid or not.
 */
#include "formats/encoding/utf8.h"

#include <cstdint>

namespace fft::formats {

Utf8Char FirstUtf8(std::string_view text) {
    const auto byte = [&](size_t i) { return static_cast<uint8_t>(text[i]); };
    const uint8_t lead = byte(0);
    if (lead < 0x80) return {1, lead, true};
    // The continuation bytes a lead takes, and the range of the first one
    // (which rules out overlong forms, surrogates and values past U+10FFFF).
    size_t more = 0;
    // Only the first continuation byte can have a narrower range than 80-BF: E0 80 would begin an
    // overlong form, ED A0 a surrogate, F4 90 a value past U+10FFFF.
    uint8_t low = 0x80;
    uint8_t high = 0xBF;
    char32_t value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
        more = 1;
        value = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        more = 2;
        value = lead & 0x0Fu;
        if (lead == 0xE0) low = 0xA0;
        if (lead == 0xED) high = 0x9F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        more = 3;
        value = lead & 0x07u;
        if (lead == 0xF0) low = 0x90;
        if (lead == 0xF4) high = 0x8F;
    } else {
        // A stray continuation byte, C0, C1 or F5-FF: none can start a character, so it is
        // consumed alone.
        return {1, 0, false};
    }
    for (size_t i = 1; i <= more; ++i) {
        if (i >= text.size()) return {i, 0, false};
        const uint8_t next = byte(i);
        // The offending byte is not counted: E2 82 41 gives length 2, and the 41 is then read as
        // "A".
        if (next < low || next > high) return {i, 0, false};
        low = 0x80;
        high = 0xBF;
        value = (value << 6) | (next & 0x3Fu);
    }
    return {more + 1, value, true};
}

std::string ReplaceInvalidUtf8(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    while (!text.empty()) {
        const Utf8Char c = FirstUtf8(text);
        if (c.valid) {
            out.append(text.substr(0, c.length));
        } else {
            out += "\xEF\xBF\xBD";
        }
        // The length is at least 1 even for invalid bytes, which is what ends the loop.
        text.remove_prefix(c.length);
    }
    return out;
}

std::string EncodeUtf8(char32_t c) {
    std::string out;
    if (c < 0x80) {
        out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
        // U+20AC, for example, splits into 2, 02 and 2C, giving E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
    return out;
}

}  // namespace fft::formats
