#include "formats/json_escape.h"

#include <cstdint>

#include "formats/byte_words.h"

namespace fft::formats {
namespace {

// Whether any of the eight bytes of word needs escaping: a control
// character, the quote or the backslash.
constexpr bool AnyToEscape(uint64_t word) {
    return (words::Below(word, 0x20) | words::Equal(word, '"') | words::Equal(word, '\\')) != 0;
}

bool ToEscape(unsigned char c) { return c < 0x20 || c == '"' || c == '\\'; }

void AppendEscape(std::string& out, unsigned char c) {
    static constexpr char kHex[] = "0123456789abcdef";
    switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default: {
            const char escape[] = {'\\', 'u', '0', '0', kHex[c >> 4], kHex[c & 15]};
            out.append(escape, sizeof escape);
            break;
        }
    }
}

}  // namespace

void AppendJsonEscaped(std::string& out, std::string_view text) {
    const char* const end = text.data() + text.size();
    const char* plain = text.data();  // the first byte not yet appended
    const char* at = plain;
    while (at != end) {
        // Text is mostly letters: eight bytes a step until one needs escaping.
        while (end - at >= 8 && !AnyToEscape(words::Load(at))) at += 8;
        const char* const stop = end - at >= 8 ? at + 8 : end;
        for (; at != stop; ++at) {
            const auto c = static_cast<unsigned char>(*at);
            if (!ToEscape(c)) continue;
            out.append(plain, static_cast<size_t>(at - plain));
            AppendEscape(out, c);
            plain = at + 1;
        }
    }
    out.append(plain, static_cast<size_t>(end - plain));
}

}  // namespace fft::formats
