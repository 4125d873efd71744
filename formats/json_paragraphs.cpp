#include "formats/json_paragraphs.h"

#include <charconv>
#include <optional>

namespace fft::formats {
namespace {

void AppendNumber(std::string& out, int64_t value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

void AppendOptional(std::string& out, const std::optional<uint32_t>& value) {
    if (value) {
        AppendNumber(out, *value);
    } else {
        out += "null";
    }
}

// An attribute is named only when it is on, which keeps a run small.
void AppendFlag(std::string& out, std::string_view key, bool on) {
    if (!on) return;
    out += ",\"";
    out += key;
    out += "\":true";
}

// JSON string content, escaped as the rest of the object is: the quote,
// the backslash and the control characters (\b \f \n \r \t, else \u00XX).
// The layer's text is valid UTF-8, written as it is.
void AppendEscaped(std::string& out, std::string_view text) {
    static constexpr char kHex[] = "0123456789abcdef";
    size_t plain = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c != '"' && c != '\\') continue;
        out.append(text.substr(plain, i - plain));
        plain = i + 1;
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += kHex[c >> 4];
                out += kHex[c & 15];
                break;
        }
    }
    out.append(text.substr(plain));
}

}  // namespace

void JsonParagraphs::Flush() {
    if (pending_.empty()) return;
    spool_.Write(pending_);
    pending_.clear();
}

void JsonParagraphs::StartParagraph(const ParagraphStyle& style) {
    if (paragraphs_++ != 0) pending_ += ',';
    pending_ += "{\"page\":";
    AppendNumber(pending_, page_);
    pending_ += style.alignment == ParagraphStyle::Alignment::Justified
                    ? ",\"alignment\":\"justified\""
                    : ",\"alignment\":\"left\"";
    pending_ += ",\"leftIndent\":";
    AppendNumber(pending_, style.leftIndent);
    pending_ += ",\"firstLineIndent\":";
    AppendNumber(pending_, style.firstLineIndent);
    pending_ += ",\"lineHeight\":";
    if (style.lineHeight) {
        AppendNumber(pending_, *style.lineHeight);
    } else {
        pending_ += "null";
    }
    pending_ += ",\"runs\":[";
    firstRun_ = true;
}

void JsonParagraphs::EndParagraph() {
    pending_ += "]}";
    Written();
}

void JsonParagraphs::StartRun(const RunStyle& style) {
    if (!firstRun_) pending_ += ',';
    firstRun_ = false;
    pending_ += "{\"font\":";
    AppendOptional(pending_, style.fontId);
    pending_ += ",\"size\":";
    AppendOptional(pending_, style.fontHeight);
    AppendFlag(pending_, "bold", style.bold);
    AppendFlag(pending_, "underline", style.underline);
    AppendFlag(pending_, "strike", style.strike);
    AppendFlag(pending_, "superscript", style.superscript);
    AppendFlag(pending_, "subscript", style.subscript);
    pending_ += ",\"text\":\"";
}

void JsonParagraphs::EndRun() {
    pending_ += "\"}";
    Written();
}

void JsonParagraphs::Text(std::string_view utf8) {
    AppendEscaped(pending_, utf8);
    Written();
}

void JsonParagraphs::Tab(const TabTarget& /*target*/) { pending_ += "\\t"; }

void JsonParagraphs::LineBreak() { pending_ += "\\n"; }

}  // namespace fft::formats
