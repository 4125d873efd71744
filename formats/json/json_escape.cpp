#include "formats/json/json_escape.h"

#include <cstdint>

#include "formats/encoding/text_scan.h"

namespace fft::formats {
namespace {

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
    for (const char* at = scan::FindJsonEscape(plain, end); at != end;
         at = scan::FindJsonEscape(at + 1, end)) {
        out.append(plain, static_cast<size_t>(at - plain));
        AppendEscape(out, static_cast<unsigned char>(*at));
        plain = at + 1;
    }
    out.append(plain, static_cast<size_t>(end - plain));
}

}  // namespace fft::formats
