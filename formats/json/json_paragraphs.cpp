#include "formats/json/json_paragraphs.h"

#include <charconv>
#include <optional>

#include "formats/json/json_escape.h"

namespace fft::formats {
namespace {

void AppendNumber(std::string& out, int64_t value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

template <class Number>
void AppendOptional(std::string& out, const std::optional<Number>& value) {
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
    if (!(style.alignment == lastStyle_.alignment && style.leftIndent == lastStyle_.leftIndent &&
          style.firstLineIndent == lastStyle_.firstLineIndent &&
          style.lineHeight == lastStyle_.lineHeight) ||
        styleTail_.empty()) {
        lastStyle_ = style;
        lastStyle_.tabStops = {};  // not kept: the stops are no member of the object
        styleTail_ = style.alignment == ParagraphStyle::Alignment::Justified
                         ? ",\"alignment\":\"justified\""
                         : ",\"alignment\":\"left\"";
        styleTail_ += ",\"leftIndent\":";
        AppendNumber(styleTail_, style.leftIndent);
        styleTail_ += ",\"firstLineIndent\":";
        AppendNumber(styleTail_, style.firstLineIndent);
        styleTail_ += ",\"lineHeight\":";
        AppendOptional(styleTail_, style.lineHeight);
        styleTail_ += ",\"runs\":[";
    }
    pending_ += styleTail_;
    firstRun_ = true;
}

void JsonParagraphs::EndParagraph() {
    pending_ += "]}";
    Written();
}

void JsonParagraphs::Render(const RunStyle& style, RunHead& head) {
    std::string& bytes = head.bytes;
    bytes = "{\"font\":";
    AppendOptional(bytes, style.fontId);
    bytes += ",\"size\":";
    AppendOptional(bytes, style.fontHeight);
    AppendFlag(bytes, "bold", style.bold);
    AppendFlag(bytes, "underline", style.underline);
    AppendFlag(bytes, "strike", style.strike);
    AppendFlag(bytes, "superscript", style.superscript);
    AppendFlag(bytes, "subscript", style.subscript);
    bytes += ",\"text\":\"";
}

void JsonParagraphs::StartRun(const RunStyle& style) {
    const uint64_t flags = (style.bold ? 1u : 0u) | (style.underline ? 2u : 0u) |
                           (style.strike ? 4u : 0u) | (style.superscript ? 8u : 0u) |
                           (style.subscript ? 16u : 0u);
    const uint64_t font =
        uint64_t{style.fontId.value_or(0)} | uint64_t{style.fontId.has_value()} << 32 | flags << 33;
    const uint64_t height =
        uint64_t{style.fontHeight.value_or(0)} | uint64_t{style.fontHeight.has_value()} << 32;
    // A multiplicative hash: its top bits pick the slot.
    RunHead& head = runHeads_[((font ^ height * 0x9E3779B97F4A7C15u) * 0xBF58476D1CE4E5B9u) >>
                              (64 - kRunHeadBits)];
    if (head.bytes.empty() || head.font != font || head.height != height) [[unlikely]] {
        head.font = font;
        head.height = height;
        Render(style, head);
    }
    if (!firstRun_) pending_ += ',';
    firstRun_ = false;
    pending_ += head.bytes;
}

void JsonParagraphs::EndRun() {
    pending_ += "\"}";
    Written();
}

void JsonParagraphs::Text(std::string_view utf8) {
    if (textMayNeedEscapes_) {
        AppendJsonEscaped(pending_, utf8);
    } else {
        pending_.append(utf8);
    }
    Written();
}

void JsonParagraphs::Tab(const TabTarget& /*target*/) { pending_ += "\\t"; }

void JsonParagraphs::LineBreak() { pending_ += "\\n"; }

}  // namespace fft::formats
