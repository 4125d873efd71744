/*
 * Builds the JSON by appending fragments to pending_, which moves to the spool whenever it has
 * grown to the spool's memory limit. The fragments leave brackets and quotes open for the next
 * call to close, so calls must nest: paragraph, run, text and tabs, run end, paragraph end. Three
 * pieces of text are kept for reuse: the page prefix, the last paragraph's style members and the
 * heads of recent run styles. A page break in an open run closes it and opens another with the
 * same head.
 */
#include "formats/json/json_paragraphs.h"

#include <algorithm>
#include <charconv>
#include <optional>

#include "formats/encoding/utf8.h"
#include "formats/json/json_escape.h"

namespace fft::formats {
namespace {

// The longest int64_t takes 20 characters with its sign, so to_chars always fits in the 24 and its
// error code needs no look.
void AppendNumber(std::string& out, int64_t value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

template <class Number>
void AppendOptional(std::string& out, const std::optional<Number>& value) {
    // A value of 0 is written as 0; only an absent one becomes null.
    if (value) {
        AppendNumber(out, *value);
    } else {
        out += "null";
    }
}

// An attribute is named only when it is on, which keeps a run small.
void AppendFlag(std::string& out, std::string_view key, bool on) {
    if (!on) return;
    // The leading comma means a member must already stand before this one in the object.
    out += ",\"";
    out += key;
    out += "\":true";
}

std::string_view KindName(TabStop::Kind kind) {
    switch (kind) {
        case TabStop::Kind::Left: return "left";
        case TabStop::Kind::Right: return "right";
        case TabStop::Kind::Centre: return "centre";
        case TabStop::Kind::Decimal: return "decimal";
    }
    // Reached only by a value outside the enumerators, which then reads as left.
    return "left";
}

// ,"key":"c" for a character of the document's (a code point, never 0).
void AppendCharacter(std::string& out, std::string_view key, char32_t c) {
    out += ",\"";
    out += key;
    out += "\":\"";
    // The character can itself need escaping: a quote as alignChar comes out as \" inside the
    // string.
    AppendJsonEscaped(out, EncodeUtf8(c));
    out += '"';
}

// The members a stop and a column share: kind, position and, for a
// decimal one, the character it aligns on.
void AppendPlace(std::string& out, TabStop::Kind kind, int32_t position, char32_t alignChar) {
    // The object is left open, so that a stop can add its leaderChar; the caller writes the
    // closing brace.
    out += "{\"kind\":\"";
    out += KindName(kind);
    out += "\",\"position\":";
    AppendNumber(out, position);
    if (kind == TabStop::Kind::Decimal && alignChar != 0) AppendCharacter(out, "alignChar", alignChar);
}

bool SameStop(const TabStop& a, const TabStop& b) {
    return a.kind == b.kind && a.position == b.position && a.alignChar == b.alignChar &&
           a.leaderChar == b.leaderChar && a.fromBlanks == b.fromBlanks;
}

// The document's own stops of a paragraph, in order: those the layer added
// for alignment gaps come after them and are left out.
std::span<const TabStop> DocumentStops(std::span<const TabStop> stops) {
    size_t own = 0;
    while (own < stops.size() && !stops[own].fromBlanks) ++own;
    // The result is a view into the caller's stops, so it lasts no longer than they do.
    return stops.first(own);
}

}  // namespace

void JsonParagraphs::Flush() {
    // A piece may end anywhere, even inside a string, since the spool's pieces simply follow one
    // another.
    if (pending_.empty()) return;
    spool_.Write(pending_);
    pending_.clear();
}

bool JsonParagraphs::SameAsLast(const ParagraphStyle& style) const {
    const std::span<const TabStop> stops = DocumentStops(style.tabStops);
    // The page is not compared, because styleTail_ does not hold it. The four-iterator std::equal
    // also compares lengths, so a list that is only the beginning of the other does not match.
    return style.alignment == lastStyle_.alignment && style.leftIndent == lastStyle_.leftIndent &&
           style.firstLineIndent == lastStyle_.firstLineIndent &&
           style.lineHeight == lastStyle_.lineHeight && style.lines == lastStyle_.lines &&
           std::equal(stops.begin(), stops.end(), lastStops_.begin(), lastStops_.end(),
                      SameStop) &&
           std::equal(style.table.begin(), style.table.end(), lastTable_.begin(),
                      lastTable_.end());
}

void JsonParagraphs::StartParagraph(const ParagraphStyle& style) {
    if (paragraphs_++ != 0) pending_ += ',';
    // Must come before pageHead_ is copied below, or the paragraph would carry the previous page
    // number.
    OnPage(style.page);
    // Drops the comma pageHead_ ends with, as styleTail_ starts with its own: {"page":3, gives
    // {"page":3.
    pending_.append(pageHead_, 0, pageHead_.size() - 1);  // the paragraph's members follow
    // An empty styleTail_ means no paragraph has been rendered yet, so a first style equal to the
    // defaults is still written out.
    if (styleTail_.empty() || !SameAsLast(style)) {
        lastStyle_ = style;
        const std::span<const TabStop> stops = DocumentStops(style.tabStops);
        lastStops_.assign(stops.begin(), stops.end());
        lastTable_.assign(style.table.begin(), style.table.end());
        lastStyle_.tabStops = {};  // the views are good for this call only
        lastStyle_.table = {};
        styleTail_ = style.alignment == ParagraphStyle::Alignment::Justified
                         ? ",\"alignment\":\"justified\""
                         : ",\"alignment\":\"left\"";
        styleTail_ += ",\"leftIndent\":";
        AppendNumber(styleTail_, style.leftIndent);
        styleTail_ += ",\"firstLineIndent\":";
        AppendNumber(styleTail_, style.firstLineIndent);
        styleTail_ += ",\"lineHeight\":";
        AppendOptional(styleTail_, style.lineHeight);
        styleTail_ += style.lines == ParagraphStyle::Lines::Kept ? ",\"lines\":\"kept\""
                                                                 : ",\"lines\":\"joined\"";
        styleTail_ += ",\"tabStops\":[";
        for (const TabStop& stop : lastStops_) {
            if (&stop != lastStops_.data()) styleTail_ += ',';
            AppendPlace(styleTail_, stop.kind, stop.position, stop.alignChar);
            // A leader of 0 or a space is left out of the stop.
            if (stop.leaderChar != 0 && stop.leaderChar != ' ')
                AppendCharacter(styleTail_, "leaderChar", stop.leaderChar);
            styleTail_ += '}';
        }
        styleTail_ += ']';
        if (!lastTable_.empty()) {
            styleTail_ += ",\"table\":{\"columns\":[";
            for (const TableColumn& column : lastTable_) {
                if (&column != lastTable_.data()) styleTail_ += ',';
                AppendPlace(styleTail_, column.kind, column.position, column.alignChar);
                styleTail_ += '}';
            }
            styleTail_ += "]}";
        }
        styleTail_ += ",\"runs\":[";
    }
    pending_ += styleTail_;
    table_.assign(style.table.begin(), style.table.end());
    // The tail ends with the runs' opening bracket, so the first run takes no comma.
    firstRun_ = true;
}

void JsonParagraphs::EndParagraph() {
    pending_ += "]}";
    Written();
}

void JsonParagraphs::OnPage(uint32_t number) {
    // page_ starts at 1 with pageHead_ still empty; without the second test, a document starting
    // on page 1 would never get its prefix.
    if (number == page_ && !pageHead_.empty()) return;
    page_ = number;
    pageHead_ = "{\"page\":";
    AppendNumber(pageHead_, number);
    pageHead_ += ',';
}

void JsonParagraphs::PageBreak(uint32_t number) {
    // Done even with no run open, and before OpenRun, which copies the prefix with the new number.
    OnPage(number);
    if (runHead_ == nullptr) return;
    // The page begins inside the run: the run goes on as a run of its own.
    const std::string& head = *runHead_;
    // This nulls runHead_, but head still refers to the string in runHeads_, which closing a run
    // leaves alone. Tabs met so far are listed with the part being closed.
    CloseRun();
    OpenRun(head);
}

void JsonParagraphs::Render(const RunStyle& style, RunHead& head) {
    std::string& bytes = head.bytes;
    // No comma in front, since pageHead_ ends with one. The text's opening quote comes last, so
    // Text can append straight after it.
    bytes = "\"font\":";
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
    // The flags sit above the id (bits 0 to 31) and its presence (bit 32). Font 1 with bold and
    // strike has flags 5, giving 0xB00000001. The presence bit keeps an absent id apart from id 0.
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
    // Both words are compared in full, so two styles sharing a slot only cost a new rendering. The
    // empty test matters for a style with no font, height or attributes: its words are 0, just
    // like an unused slot's.
    if (head.bytes.empty() || head.font != font || head.height != height) [[unlikely]] {
        head.font = font;
        head.height = height;
        Render(style, head);
    }
    OpenRun(head.bytes);
}

void JsonParagraphs::OpenRun(const std::string& head) {
    if (!firstRun_) pending_ += ',';
    firstRun_ = false;
    pending_ += pageHead_;
    pending_ += head;
    // Kept for PageBreak, which needs the head again to reopen the run.
    runHead_ = &head;
}

void JsonParagraphs::CloseRun() {
    pending_ += '"';
    // Tabs of 1 and -1 give "tabs":[1,null]; a run without recorded tabs has no such member. The
    // list is cleared so the next run starts its own.
    if (!runTabs_.empty()) {
        pending_ += ",\"tabs\":[";
        for (size_t i = 0; i < runTabs_.size(); ++i) {
            if (i != 0) pending_ += ',';
            if (runTabs_[i] < 0) {
                pending_ += "null";
            } else {
                AppendNumber(pending_, runTabs_[i]);
            }
        }
        pending_ += ']';
        runTabs_.clear();
    }
    pending_ += '}';
    runHead_ = nullptr;
    Written();
}

void JsonParagraphs::EndRun() { CloseRun(); }

void JsonParagraphs::Text(std::string_view utf8) {
    // With the flag off, a quote or control byte in the text would break the JSON, so the owner
    // must turn it on before such text arrives.
    if (textMayNeedEscapes_) {
        AppendJsonEscaped(pending_, utf8);
    } else {
        pending_.append(utf8);
    }
    Written();
}

void JsonParagraphs::Tab(const TabTarget& target) {
    if (target.blanks != 0) {
        // An alignment gap keeps its blanks, so the runs' text stays the
        // document's.
        pending_.append(target.blanks, ' ');
        Written();
        // Returns before runTabs_ is touched, so a gap never counts as a tab in the tabs member.
        return;
    }
    // Appends the escape itself, a backslash and a t, bypassing Text, which would escape the
    // backslash again.
    pending_ += "\\t";
    if (table_.empty()) return;
    // The column the tab starts: the one at its stop (column 0, at the
    // indent, is started by no tab).
    const int32_t position = target.stop != nullptr ? target.stop->position : target.position;
    // With columns at 0, 1440 and 2880, a tab to 2880 records 2 and one to 2000 stays at -1. If
    // two columns share a position, the first wins.
    int32_t column = -1;
    for (size_t k = 1; k < table_.size(); ++k) {
        if (table_[k].position == position) {
            column = static_cast<int32_t>(k);
            break;
        }
    }
    runTabs_.push_back(column);
}

// The size is not checked here; the next Text or the run's close does that.
void JsonParagraphs::LineBreak() { pending_ += "\\n"; }

}  // namespace fft::formats
