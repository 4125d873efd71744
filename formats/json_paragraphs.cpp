#include "formats/json_paragraphs.h"

#include <charconv>
#include <optional>

#include "formats/json_escape.h"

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
    AppendJsonEscaped(pending_, utf8);
    Written();
}

void JsonParagraphs::Tab(const TabTarget& /*target*/) { pending_ += "\\t"; }

void JsonParagraphs::LineBreak() { pending_ += "\\n"; }

}  // namespace fft::formats
