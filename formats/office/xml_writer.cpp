/*
 * Writes XML front to back, keeping a stack of open element names and one flag for a last start
 * tag that still lacks its ">". Start leaves the tag unfinished so that attributes can follow;
 * content or a child completes it, and End picks the short or the long closing form from the flag.
 * Values pass through Escape, names go out as given.
 */
#include "formats/office/xml_writer.h"

#include <charconv>

namespace fft::formats {

void XmlWriter::Declaration() {
    out_.Write("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");
}

void XmlWriter::Start(std::string_view name) {
    CloseStartTag();
    out_.Put('<');
    out_.Write(name);
    open_.push_back(name);
    startOpen_ = true;
}

// Valid only while the start tag is unfinished, before text, a child or End.
void XmlWriter::Attribute(std::string_view name, std::string_view value) {
    out_.Put(' ');
    out_.Write(name);
    out_.Write("=\"");
    Escape(value, true);
    out_.Put('"');
}

void XmlWriter::Attribute(std::string_view name, long long value) {
    char digits[24];
    const auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;  // 24 characters hold every long long
    Attribute(name, std::string_view(digits, static_cast<size_t>(end - digits)));
}

void XmlWriter::End() {
    if (open_.empty()) return;
    if (startOpen_) {
        out_.Write("/>");
        startOpen_ = false;
    } else {
        out_.Write("</");
        out_.Write(open_.back());
        out_.Put('>');
    }
    open_.pop_back();
}

void XmlWriter::Text(std::string_view utf8) {
    // Returns before the start tag is completed, so an element given only empty text still ends as
    // "/>".
    if (utf8.empty()) return;
    CloseStartTag();
    Escape(utf8, false);
}

void XmlWriter::Escape(std::string_view s, bool attribute) {
    // Runs between replacements are copied in one piece: for a<b, i = 1 writes "a" and "&lt;" and
    // sets plain to 2, and the last write adds "b".
    size_t plain = 0;  // start of the bytes not yet copied
    auto replace = [&](size_t i, size_t length, std::string_view with) {
        out_.Write(s.substr(plain, i - plain));
        out_.Write(with);
        plain = i + length;
    };
    for (size_t i = 0; i < s.size(); ++i) {
        const auto c = static_cast<unsigned char>(s[i]);
        switch (c) {
            case '&': replace(i, 1, "&amp;"); break;
            case '<': replace(i, 1, "&lt;"); break;
            case '>': replace(i, 1, "&gt;"); break;
            case '"':
                if (attribute) replace(i, 1, "&quot;");
                break;
            case '\t':
                if (attribute) replace(i, 1, "&#9;");
                break;
            case '\n':
                if (attribute) replace(i, 1, "&#10;");
                break;
            case '\r': replace(i, 1, "&#13;"); break;
            case 0xEF:
                // U+FFFE and U+FFFF (EF BF BE, EF BF BF) are no XML characters.
                if (i + 2 < s.size() && static_cast<unsigned char>(s[i + 1]) == 0xBF &&
                    (static_cast<unsigned char>(s[i + 2]) & 0xFE) == 0xBE) {
                    replace(i, 3, "");
                    // Skips the second and third byte; the loop's own ++i passes the first.
                    i += 2;
                }
                break;
            default:
                if (c < 0x20) replace(i, 1, "");  // no XML 1.0 character
                break;
        }
    }
    out_.Write(s.substr(plain));
}

void XmlWriter::Append(XmlWriter& held) {
    CloseStartTag();
    out_.Write(held.Take());
    // Take has completed held's last start tag, so a later End here writes the long form for these
    // names, innermost first.
    open_.insert(open_.end(), held.open_.begin(), held.open_.end());
    held.open_.clear();
}

bool XmlWriter::Insert(SpoolFile& spool) {
    CloseStartTag();
    return spool.CopyTo(out_);
}

bool XmlWriter::Finish() {
    while (!open_.empty()) End();
    return out_.Finish();
}

}  // namespace fft::formats
