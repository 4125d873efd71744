/*
 * Builds the members of the paragraphs list as JSON text from the document layer's calls. Each
 * call appends its piece to pending_, which Flush moves on to spool_, so the pieces are valid JSON
 * only in the layer's order: a paragraph opens, its runs open and close one after another, and it
 * closes.
 */
#include "formats/json_paragraphs.h"

#include <charconv>
#include <optional>

#include "formats/json_escape.h"

namespace fft::formats {
namespace {

void AppendNumber(std::string& out, int64_t value) {
    // The longest value, -9223372036854775808, takes 20 characters, so the conversion cannot run
    // out of room.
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
    // The count decides the comma, not pending_, which may have been flushed since the last
    // paragraph.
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

// Keeps built run openings in a table with one slot per hash: font 1, height 240 and bold give key
// 31 + 1680 + 1 = 1712, mixed to 1725 before the modulo. A style that lands on another's slot
// replaces it, so the returned reference must be used before the next call.
const std::string& JsonParagraphs::RunHeadOf(const RunStyle& style) {
    const uint32_t flags = (style.bold ? 1u : 0u) | (style.underline ? 2u : 0u) |
                           (style.strike ? 4u : 0u) | (style.superscript ? 8u : 0u) |
                           (style.subscript ? 16u : 0u);
    const uint32_t key =
        style.fontId.value_or(~0u) * 31 + style.fontHeight.value_or(~0u) * 7 + flags;
    RunHead& head = runHeads_[(key ^ (key >> 7)) % kRunHeads];
    // Empty bytes mark an unused slot, whose initial style could otherwise pass for a match.
    if (!head.bytes.empty() && head.style == style) return head.bytes;
    head.style = style;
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
    return bytes;
}

void JsonParagraphs::StartRun(const RunStyle& style) {
    if (!firstRun_) pending_ += ',';
    firstRun_ = false;
    pending_ += RunHeadOf(style);
}

void JsonParagraphs::EndRun() {
    pending_ += "\"}";
    Written();
}

void JsonParagraphs::Text(std::string_view utf8) {
    AppendJsonEscaped(pending_, utf8);
    Written();
}

// Already escaped, this goes straight into the run's open text string; escaping it again would
// double the backslash.
void JsonParagraphs::Tab(const TabTarget& /*target*/) { pending_ += "\\t"; }

void JsonParagraphs::LineBreak() { pending_ += "\\n"; }

}  // namespace fft::formats
