/*
 * Turns calls about characters, formatting and breaks into page markup in one forward pass. The
 * setters only record state; a character or drawn special goes through BeginContent, which begins
 * the page, opens the paragraph and has SyncInline bring the open tags in line with that state.
 * Inside a paragraph the nesting is fixed: the optional font span outside, the attribute elements
 * within it. The begun and ended flags let several callers ask for the page's start and end while
 * each is written once, and nothing is written after the end.
 */
#include "html_writer.h"

#include <string>

namespace fft::host {
namespace {

// Equals 7.2pt, the character width the style sheet sets through letter-spacing; the two must
// change together or tabs no longer line up.
constexpr int64_t kTwipsPerColumn = 144;
// The module announces at most 40 stops per list; more are not kept.
constexpr size_t kMaxTabStops = 40;

constexpr std::string_view kStyleSheet = R"(body {
  margin: 1in;
  color: #000;
  background: #fff;
  font-family: "Courier New", "Liberation Mono", "DejaVu Sans Mono", monospace;
  font-size: 12pt;
}
p {
  margin: 0;
  white-space: pre-wrap;
  overflow-wrap: break-word;
}
/* 10 characters per inch whatever the font and its size. */
p, p * {
  letter-spacing: calc(7.2pt - 1ch);
}
/* An empty paragraph is an empty line. */
p:empty::before {
  content: "\200B";
}
sup, sub {
  line-height: 0;
}
hr.page-end {
  margin: 1em 0;
  border: 0;
  border-top: 1px dashed #888;
  break-after: page;
  page-break-after: always;
}
@media print {
  body { margin: 0; }
  hr.page-end { margin: 0; border: 0; }
}
)";

// Both tables are indexed by Attribute, so their order must follow the enum: kSuper is 3 and gives
// <sup>.
constexpr std::array<std::string_view, 5> kOpenTags = {"<b>", "<u>", "<s>", "<sup>", "<sub>"};
constexpr std::array<std::string_view, 5> kCloseTags = {"</b>", "</u>", "</s>", "</sup>", "</sub>"};

void WriteEscaped(OutputStream& out, std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': out.Write("&amp;"); break;
            case '<': out.Write("&lt;"); break;
            case '>': out.Write("&gt;"); break;
            case '"': out.Write("&quot;"); break;
            default: out.Put(c);
        }
    }
}

// A length in twips as CSS points: 20 twips are a point, so at most two
// decimals ("12pt", "13.5pt", "-0.05pt").
std::string Points(int64_t twips) {
    std::string text = twips < 0 ? "-" : "";
    // Negated as unsigned, because the lowest int64_t has no positive counterpart and negating it
    // signed would overflow.
    const uint64_t magnitude = twips < 0 ? 0 - static_cast<uint64_t>(twips) : twips;
    text += std::to_string(magnitude / 20);
    // One twip is 0.05pt, hence the factor 5. For 270 twips: 13 whole points, remainder 10, 50
    // hundredths, and with the trailing zero dropped "13.5pt".
    if (const uint64_t hundredths = magnitude % 20 * 5; hundredths != 0) {
        text += '.';
        text += static_cast<char>('0' + hundredths / 10);
        if (hundredths % 10 != 0) text += static_cast<char>('0' + hundredths % 10);
    }
    return text + "pt";
}

// Replaces what is not well-formed UTF-8 with U+FFFD, so a file name in
// another encoding still makes a valid page.
std::string ValidUtf8(std::string_view bytes) {
    std::string text;
    size_t i = 0;
    while (i < bytes.size()) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        size_t length = 0;
        uint32_t min = 0;
        if (b < 0x80) {
            length = 1;
        } else if (b >= 0xC2 && b <= 0xDF) {
            length = 2, min = 0x80;
        } else if (b >= 0xE0 && b <= 0xEF) {
            length = 3, min = 0x800;
        } else if (b >= 0xF0 && b <= 0xF4) {
            length = 4, min = 0x10000;
        }
        // The shift leaves the payload bits of the lead byte: 0x1F for two bytes, 0x0F for three,
        // 0x07 for four.
        uint32_t codePoint = length == 1 ? b : b & (0x7F >> length);
        // Zero for an impossible lead byte or a sequence cut off by the end of the input, so
        // nothing is read past the end and the validity test fails.
        size_t n = length != 0 && i + length <= bytes.size() ? 1 : 0;
        while (n != 0 && n < length && (static_cast<unsigned char>(bytes[i + n]) & 0xC0) == 0x80) {
            codePoint = codePoint << 6 | (static_cast<unsigned char>(bytes[i + n]) & 0x3F);
            ++n;
        }
        // The minimum rejects overlong forms: E0 80 80 has the right shape but decodes to 0, below
        // 0x800. Surrogates are rejected as well.
        const bool valid = n == length && length != 0 && codePoint >= min &&
                           codePoint <= 0x10FFFF && (codePoint < 0xD800 || codePoint > 0xDFFF);
        if (valid) {
            text.append(bytes.substr(i, length));
            i += length;
        } else {
            text += "\xEF\xBF\xBD";
            // Only one byte is skipped, so decoding resumes at the next possible lead byte. A
            // final E2 82 therefore becomes two replacement characters.
            ++i;
        }
    }
    return text;
}

// The page title: the base name of the input, "stdin" for standard input.
std::string Title(const std::string& name) {
    if (name.empty() || name == "-") return "stdin";
    const size_t slash = name.find_last_of('/');
    if (slash == std::string::npos || slash + 1 == name.size()) return name;
    return name.substr(slash + 1);
}

}  // namespace

void HtmlWriter::Opened(int32_t /*result*/, const FileTypeInfo& /*info*/) { BeginPage(); }

void HtmlWriter::Finished() { EndPage(); }

void HtmlWriter::BeginPage() {
    if (begun_) return;
    begun_ = true;
    out_.Write("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    WriteEscaped(out_, ValidUtf8(Title(options_.name)));
    out_.Write("</title>\n<style>\n");
    out_.Write(kStyleSheet);
    out_.Write("</style>\n</head>\n<body>\n");
}

// Beginning the page first means that even a document without any content gives a complete page. A
// document break and Finished can both lead here; the second call does nothing.
void HtmlWriter::EndPage() {
    if (ended_) return;
    BeginPage();
    CloseParagraph();
    out_.Write("</body>\n</html>\n");
    ended_ = true;
}

bool HtmlWriter::BeginContent() {
    if (ended_) return false;
    BeginPage();
    if (!paragraphOpen_) OpenParagraph();
    SyncInline();
    return true;
}

void HtmlWriter::WriteFontStyle(const Font& font) {
    if (font.idKnown) {
        out_.Write(" class=\"font-");
        out_.Write(std::to_string(font.id));
        out_.Put('"');
    }
}

void HtmlWriter::OpenParagraph() {
    std::string style;
    const auto add = [&style](std::string_view property, const std::string& value) {
        if (!style.empty()) style += ';';
        style.append(property).append(":").append(value);
    };
    // Heights are half points, ten twips each: 24 becomes 240 twips, or "12pt".
    if (font_.height != 0) add("font-size", Points(int64_t{font_.height} * 10));
    if (lineHeight_ > 0) add("line-height", Points(lineHeight_));
    if (indentLeft_ != 0) add("margin-left", Points(indentLeft_));
    if (indentFirst_ != indentLeft_) {
        // CSS measures text-indent from the margin, while both indents here are absolute. With
        // left 720 and first 360 the margin is 36pt and the indent -18pt.
        add("text-indent", Points(int64_t{indentFirst_} - indentLeft_));
    }
    if (justified_) add("text-align", "justify");

    out_.Write("<p");
    WriteFontStyle(font_);
    if (!style.empty()) {
        out_.Write(" style=\"");
        out_.Write(style);
        out_.Put('"');
    }
    out_.Put('>');
    paragraphOpen_ = true;
    paragraphFont_ = font_;
    // Starting the run with the paragraph's own font keeps SyncInline from opening a span around
    // the first content.
    runFont_ = font_;
    column_ = indentFirst_ / kTwipsPerColumn;
}

void HtmlWriter::CloseAttributesFrom(size_t depth) {
    while (openCount_ > depth) out_.Write(kCloseTags[openAttributes_[--openCount_]]);
}

void HtmlWriter::CloseParagraph() {
    if (!paragraphOpen_) return;
    CloseAttributesFrom(0);
    if (fontSpanOpen_) out_.Write("</span>");
    fontSpanOpen_ = false;
    out_.Write("</p>\n");
    paragraphOpen_ = false;
}

// Brings the open elements in line with the recorded state by closing as little as nesting allows.
// With <b><u><s> open and underline switched off, <b> stays, <s> and <u> close, and <s> opens
// again. A font change closes all of them, because the span encloses the attributes.
void HtmlWriter::SyncInline() {
    const bool fontChanged = font_ != runFont_;
    // Everything from the outermost element that must close inwards is
    // closed; the loop below opens again those still on.
    size_t keep = 0;
    if (!fontChanged) {
        while (keep < openCount_ && on_[openAttributes_[keep]]) ++keep;
    }
    CloseAttributesFrom(keep);

    if (fontChanged) {
        if (fontSpanOpen_) out_.Write("</span>");
        // A return to the paragraph's font needs no span, as the <p> already carries it.
        fontSpanOpen_ = font_ != paragraphFont_;
        if (fontSpanOpen_) {
            out_.Write("<span");
            WriteFontStyle(font_);
            if (font_.height != 0) {
                out_.Write(" style=\"font-size:");
                out_.Write(Points(int64_t{font_.height} * 10));
                out_.Put('"');
            }
            out_.Put('>');
        }
        runFont_ = font_;
    }

    // Those on and not open, in the order they came on.
    for (;;) {
        int next = -1;
        for (int a = 0; a < kAttributeCount; ++a) {
            bool isOpen = false;
            for (size_t i = 0; i < openCount_; ++i) isOpen |= openAttributes_[i] == a;
            // Picks the attribute with the smallest switch number among those still to open.
            // Numbers are never shared, so the nesting order is unambiguous.
            if (on_[a] && !isOpen && (next < 0 || onSince_[a] < onSince_[next])) next = a;
        }
        if (next < 0) break;
        out_.Write(kOpenTags[next]);
        openAttributes_[openCount_++] = static_cast<Attribute>(next);
    }
}

void HtmlWriter::EmitChar(uint32_t ch) {
    const std::string_view text =
        ch <= 0xFF ? options_.codePage->Decode(static_cast<uint8_t>(ch)) : std::string_view();
    // The text is tested first, so a code that decodes to nothing opens no paragraph and moves no
    // column.
    if (text.empty() || !BeginContent()) return;
    WriteEscaped(out_, text);
    ++column_;
}

// Without a matching stop, column 7 goes to 7 - 2 + 5 = 10, three spaces. The first stop beyond
// the current position wins in the order announced, not the nearest one. At column 7 (1008 twips)
// a stop at 1100 divides to column 7 again, so no space is written; neither is one for a stop from
// 32768 to 65535, which the cast makes negative.
void HtmlWriter::Tab() {
    const int64_t here = column_ * kTwipsPerColumn;
    int64_t target = column_ - column_ % 5 + 5;
    for (const int32_t position : tabStops_) {
        if (position > here) {
            target = static_cast<int16_t>(position) / kTwipsPerColumn;
            break;
        }
    }
    for (; column_ < target; ++column_) out_.Put(' ');
}

void HtmlWriter::EmitSpecial(uint32_t code) {
    // Handled before BeginContent, which would open a paragraph only for the page end to close it
    // again.
    if (code == 4) {
        PageEnd();
        return;
    }
    const bool drawn = code == 1 || code == 3 || (code >= 6 && code <= 10);
    if (!drawn || !BeginContent()) return;
    switch (code) {
        case 1: Tab(); break;
        // The column stays put, since a soft hyphen shows only where a line breaks.
        case 3: out_.Write("&shy;"); break;
        case 6:
            out_.Write("&nbsp;");
            ++column_;
            break;
        case 7:
            out_.Write("\xE2\x80\x91");  // U+2011 NON-BREAKING HYPHEN
            ++column_;
            break;
        default:  // 8, 9, 10: marks with no text of their own
            out_.Write("<span class=\"special-");
            out_.Write(std::to_string(code));
            out_.Write("\"></span>");
    }
}

void HtmlWriter::PageEnd() {
    if (ended_) return;
    BeginPage();
    CloseParagraph();
    out_.Write("<hr class=\"page-end\">\n");
}

void HtmlWriter::AddTabStop(const TabStopRecord& stop) {
    if (tabStops_.size() < kMaxTabStops) tabStops_.push_back(stop.position);
}

void HtmlWriter::Break(uint32_t kind, uint32_t /*zero*/, int32_t /*answer*/) {
    if (ended_) return;
    if (kind == FFT_BREAK_PARAGRAPH) {
        BeginPage();
        // A paragraph without content is opened just to be closed, so that it still appears as an
        // empty line.
        if (!paragraphOpen_) OpenParagraph();
        CloseParagraph();
    } else if (kind == FFT_BREAK_DOCUMENT) {
        EndPage();
    }
}

void HtmlWriter::SetLineHeight(uint32_t three, int32_t height, uint32_t /*zero1*/,
                               uint32_t /*zero2*/) {
    // Read only when a paragraph opens, so a change in the middle of one takes effect from the
    // next.
    if (three == 3) lineHeight_ = height;
}

void HtmlWriter::SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) {
    switch (code) {
        case FFT_PROP_ATTRIBUTE: {
            int a = -1;
            switch (x) {
                case 2: a = kBold; break;
                case 4: a = kUnderline; break;
                case 12: a = kStrike; break;
                case 11: a = kSuper; break;
                case 10: a = kSub; break;
                default: break;
            }
            if (a < 0) return;
            const bool on = y != 0;
            // Reported again while already on: nothing changes.
            if (on && !on_[a]) onSince_[a] = ++switches_;
            on_[a] = on;
            break;
        }
        case FFT_PROP_ALIGNMENT: justified_ = x == 4; break;
        case FFT_PROP_INDENTS:
            // Indents arrive as unsigned words; the cast restores negative ones, so 0xFFFFFF10 is
            // -240 twips.
            indentLeft_ = static_cast<int32_t>(x);
            indentFirst_ = static_cast<int32_t>(z);
            break;
        case FFT_PROP_TABS_BEGIN: tabStops_.clear(); break;
        default: break;
    }
}

}  // namespace fft::host
