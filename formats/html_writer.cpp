/*
 * Writes a document as one HTML page while the calls arrive, so output already sent is never
 * revised. Calls that set fonts, indents, attributes and tab stops only change held state; the
 * next shown character or special goes through Content(), which opens the page, the paragraph and
 * the inline elements that state asks for. The open paragraph keeps its own copy of the state, and
 * a font span is opened only where the font differs from it. A running column lets a tab be
 * written as spaces. Once the page is ended, characters, specials and breaks are ignored.
 */
#include "formats/html_writer.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "formats/utf8.h"

namespace fft::formats {
namespace {

constexpr std::string_view kStyle =
    "body{margin:0.5in auto;max-width:8in;padding:0 0.25in;"
    "font-family:monospace;font-size:12pt;color:#000;background:#fff}\n"
    "p{margin:0;white-space:pre-wrap;overflow-wrap:break-word}\n"
    // A fixed pitch of 0.1 in for every font height: each element adds to
    // its own character width what is missing to a tenth of an inch.
    "p,p *{letter-spacing:calc(0.1in - 1ch)}\n"
    "sup,sub{line-height:0}\n"
    "hr.page-end{border:0;border-top:1px dashed #888;margin:12pt 0;"
    "break-after:page;page-break-after:always}\n";

constexpr std::string_view kSpaces =
    "                                                                ";  // 64

// An empty result also tells SetProperty() that the page does not show the attribute. One added
// here needs its end tag in CloseTag() and one more place in on_ and open_, which are sized for
// these five.
std::string_view OpenTag(uint32_t attribute) {
    switch (attribute) {
        case 2: return "<b>";
        case 4: return "<u>";
        case 12: return "<s>";
        case 10: return "<sub>";
        case 11: return "<sup>";
        default: return {};
    }
}

std::string_view CloseTag(uint32_t attribute) {
    switch (attribute) {
        case 2: return "</b>";
        case 4: return "</u>";
        case 12: return "</s>";
        case 10: return "</sub>";
        case 11: return "</sup>";
        default: return "</span>";
    }
}

void WriteNumber(OutputStream& out, int64_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    out.Write(std::string_view(digits, static_cast<size_t>(end - digits)));
}

// n / divisor points, with the fraction's trailing zeros left out; divisor
// is 2 (half points) or 20 (twips).
void WritePoints(OutputStream& out, int64_t n, int64_t divisor) {
    // The sign is written apart because the whole part can be 0 and would lose it: -10 twips are 0
    // whole points and 50 hundredths, written as -0.5pt.
    if (n < 0) out.Put('-');
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    WriteNumber(out, static_cast<int64_t>(magnitude / static_cast<uint64_t>(divisor)));
    // The fraction in hundredths: 1/2 and 1/20 both have exact ones.
    uint64_t hundredths = magnitude % static_cast<uint64_t>(divisor) * (100 / divisor);
    // 25 half points leave 1 x 50 hundredths and give 12.5pt; 1 twip leaves 1 x 5, whose leading
    // zero must stay, and gives 0.05pt.
    if (hundredths != 0) {
        out.Put('.');
        out.Put(static_cast<char>('0' + hundredths / 10));
        if (hundredths % 10 != 0) out.Put(static_cast<char>('0' + hundredths % 10));
    }
    out.Write("pt");
}

std::string_view BaseName(std::string_view name) {
    if (name == "-" || name.empty()) return "stdin";
    const size_t slash = name.find_last_of('/');
    if (slash == std::string_view::npos || slash + 1 == name.size()) return name;
    return name.substr(slash + 1);
}

}  // namespace

void HtmlWriter::BeginPage() {
    if (begun_) return;
    begun_ = true;
    out_.Write("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    WriteEscaped(ReplaceInvalidUtf8(BaseName(options_.name)));
    out_.Write("</title>\n<style>\n");
    out_.Write(kStyle);
    out_.Write("</style>\n</head>\n<body>\n");
}

// Reached from the document break and from Finished(); whichever comes second does nothing.
// BeginPage() comes first so that input without content still gives a complete page.
void HtmlWriter::EndPage() {
    if (ended_) return;
    BeginPage();
    if (inParagraph_) CloseParagraph();
    out_.Write("</body>\n</html>\n");
    ended_ = true;
}

void HtmlWriter::Opened(int32_t /*result*/, const FileTypeInfo& /*info*/) { BeginPage(); }

// Open elements are left alone: if the same attributes return in the same order before the next
// content, MatchInline() finds them equal and keeps them open.
void HtmlWriter::ReadDone(int32_t result) {
    // The next read announces again every attribute that is still on.
    if (result == 0) onCount_ = 0;
}

void HtmlWriter::Finished() { EndPage(); }

// The order matters: OpenParagraph() takes the copy of the state that MatchInline() compares with,
// so a paragraph's first text needs no font span.
void HtmlWriter::Content() {
    BeginPage();
    if (!inParagraph_) OpenParagraph();
    MatchInline();
}

void HtmlWriter::OpenParagraph() {
    paragraph_ = state_;
    inParagraph_ = true;
    column_ = paragraph_.first / kTwipsPerColumn;
    out_.Write("<p");
    if (paragraph_.font.id) {
        out_.Write(" class=\"font-");
        WriteNumber(out_, *paragraph_.font.id);
        out_.Put('"');
    }
    // text-indent counts from margin-left, so the left indent is taken off: first 0 and left 720
    // give -720 twips, -36pt, a hanging indent. Widened first, as the difference may not fit an
    // int32_t.
    const int64_t indent = int64_t{paragraph_.first} - paragraph_.left;
    const bool sized = paragraph_.font.height && *paragraph_.font.height != 0;
    const bool spaced = paragraph_.lineHeight && *paragraph_.lineHeight > 0;
    if (paragraph_.alignment == 4 || paragraph_.left != 0 || indent != 0 || sized || spaced) {
        out_.Write(" style=\"");
        std::string_view separator = "";
        const auto item = [&](std::string_view name) {
            out_.Write(separator);
            out_.Write(name);
            separator = ";";
        };
        const auto length = [&](std::string_view name, int64_t n, int64_t divisor) {
            item(name);
            WritePoints(out_, n, divisor);
        };
        if (paragraph_.alignment == 4) item("text-align:justify");
        if (paragraph_.left != 0) length("margin-left:", paragraph_.left, 20);
        if (indent != 0) length("text-indent:", indent, 20);
        if (sized) length("font-size:", *paragraph_.font.height, 2);
        if (spaced) length("line-height:", *paragraph_.lineHeight, 20);
        out_.Put('"');
    }
    out_.Put('>');
}

void HtmlWriter::CloseParagraph() {
    while (openCount_ > 0) CloseInline(open_[--openCount_]);
    endsInBreak_ = false;
    out_.Write("</p>\n");
    inParagraph_ = false;
}

// Lists the elements the state asks for, outermost first, keeps the leading ones that are already
// open and replaces the rest. With b, u and s open and u switched off, b stays, s and u are closed
// and s is opened again. The font span is outermost, so a font change reopens the attributes
// inside it.
void HtmlWriter::MatchInline() {
    std::array<Inline, kMaxInline> wanted{};
    size_t count = 0;
    if (state_.font != paragraph_.font) wanted[count++] = Inline{0, state_.font};
    for (size_t i = 0; i < onCount_; ++i) wanted[count++] = Inline{on_[i], {}};
    size_t same = 0;
    while (same < openCount_ && same < count && open_[same] == wanted[same]) ++same;
    while (openCount_ > same) CloseInline(open_[--openCount_]);
    for (; openCount_ < count; ++openCount_) {
        open_[openCount_] = wanted[openCount_];
        OpenInline(open_[openCount_]);
    }
}

void HtmlWriter::OpenInline(const Inline& element) {
    if (element.attribute != 0) {
        out_.Write(OpenTag(element.attribute));
        return;
    }
    out_.Write("<span");
    if (element.font.id) {
        out_.Write(" class=\"font-");
        WriteNumber(out_, *element.font.id);
        out_.Put('"');
    }
    if (element.font.height && *element.font.height != 0) {
        out_.Write(" style=\"font-size:");
        WritePoints(out_, *element.font.height, 2);
        out_.Put('"');
    }
    out_.Put('>');
}

void HtmlWriter::CloseInline(const Inline& element) { out_.Write(CloseTag(element.attribute)); }

void HtmlWriter::WriteEscaped(std::string_view text) {
    for (const char c : text) {
        switch (c) {
            case '&': out_.Write("&amp;"); break;
            case '<': out_.Write("&lt;"); break;
            case '>': out_.Write("&gt;"); break;
            case '"': out_.Write("&quot;"); break;
            case '\'': out_.Write("&#39;"); break;
            default: out_.Put(c);
        }
    }
}

void HtmlWriter::EmitChar(uint32_t ch) {
    if (ended_ || ch > 0xFF) return;
    std::string_view text = options_.codePage->Decode(static_cast<uint8_t>(ch));
    if (options_.plain) text = PlainPunctuation(text);
    if (text.empty()) return;
    Content();
    SpaceBefore(text);
    WriteEscaped(text);
    ++column_;
}

void HtmlWriter::LineEnd() {
    // Outside newline mode nothing is written here: the rule notes the line end, and SpaceBefore()
    // writes any space it wants ahead of the next text.
    if (lineEnds_.mode() != LineEnds::Newline) {
        lineEnds_.LineEnd();
        return;
    }
    Content();
    // A soft hyphen shows only where the browser itself breaks the line, so before a forced break
    // a real one is written.
    if (lineEnds_.LineEnd() == LineEndRule::Break::HyphenNewline) out_.Put('-');
    out_.Write("<br>");
    endsInBreak_ = true;
    column_ = paragraph_.left / kTwipsPerColumn;
}

void HtmlWriter::Tab() {
    const int64_t here = column_ * kTwipsPerColumn;
    int64_t target = column_ - column_ % 5 + 5;
    // The first stop in list order past the column wins, so the result relies on the order they
    // were told in. In column 12, at 1728 twips, a stop at 2160 gives column 15 and three spaces.
    for (size_t i = 0; i < stopCount_; ++i) {
        if (stops_[i] > here) {
            target = stops_[i] / kTwipsPerColumn;
            break;
        }
    }
    int64_t fill = std::clamp<int64_t>(target - column_, 0, kMaxTabFill);
    column_ = target;
    while (fill > 0) {
        const int64_t piece = std::min<int64_t>(fill, static_cast<int64_t>(kSpaces.size()));
        out_.Write(kSpaces.substr(0, static_cast<size_t>(piece)));
        fill -= piece;
    }
}

void HtmlWriter::EmitSpecial(uint32_t code) {
    if (ended_) return;
    // Handled before Content(), as an hr element cannot stand inside a paragraph. The state is
    // kept, so later text goes on in a new paragraph with the same attributes.
    if (code == 4) {
        lineEnds_.ParagraphEnd();
        BeginPage();
        if (inParagraph_) CloseParagraph();
        out_.Write("<hr class=\"page-end\">\n");
        return;
    }
    if (code == FFT_SPECIAL_LINE_END) {
        LineEnd();
        return;
    }
    // Codes that show nothing leave before Content(), which would open a paragraph for them.
    if (code != 1 && code != 3 && (code < 6 || code > 10)) return;
    Content();
    switch (code) {
        case 1:
            // Comes first, since the space it may write moves column_, from which Tab() measures.
            SpaceBefore("\t");
            Tab();
            break;
        case 3:
            lineEnds_.SyllableHyphen();
            out_.Write("&shy;");
            break;
        case 6:
            SpaceBefore("\xC2\xA0");
            out_.Write(options_.plain ? " " : "&nbsp;");
            break;
        case 7:
            SpaceBefore("-", true);
            out_.Write(options_.plain ? "-" : "\xE2\x80\x91");  // U+2011
            break;
        default:
            out_.Write("<span class=\"special-");
            WriteNumber(out_, code);
            out_.Write("\"></span>");
            break;
    }
    // Tab() has set column_ itself, and the soft hyphen and the empty spans take no column.
    if (code == 6 || code == 7) ++column_;
}

void HtmlWriter::Break(uint32_t kind, uint32_t /*zero*/, int32_t /*answer*/) {
    if (ended_) return;
    if (kind == FFT_BREAK_PARAGRAPH) {
        lineEnds_.ParagraphEnd();
        BeginPage();
        if (!inParagraph_) {
            OpenParagraph();
            // Without content the block would have no height, and the blank line would vanish.
            out_.Write("<br>");
        } else if (endsInBreak_) {
            // A <br> at the end of a block draws no empty line of its own;
            // a second one shows the line that the text format ends with.
            out_.Write("<br>");
        }
        CloseParagraph();
    } else if (kind == FFT_BREAK_DOCUMENT) {
        lineEnds_.ParagraphEnd();
        EndPage();
    }
}

void HtmlWriter::AddTabStop(const TabStopRecord& stop) {
    if (stopCount_ < kMaxTabStops) stops_[stopCount_++] = stop.position;
}

void HtmlWriter::SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) {
    switch (code) {
        case FFT_PROP_ATTRIBUTE: {
            if (OpenTag(x).empty()) break;
            uint32_t* const end = on_.data() + onCount_;
            uint32_t* const found = std::find(on_.data(), end, x);
            // An attribute already on keeps its place and is not added twice, so the five places
            // of on_ suffice.
            if (y != 0 && found == end) {
                on_[onCount_++] = x;
            } else if (y == 0 && found != end) {
                // Shifting the rest down keeps the switching-on order that sets the nesting: 2, 4,
                // 12 without 4 becomes 2, 12.
                std::copy(found + 1, end, found);
                --onCount_;
            }
            break;
        }
        case FFT_PROP_ALIGNMENT: state_.alignment = x; break;
        case FFT_PROP_INDENTS:
            state_.left = static_cast<int32_t>(x);
            state_.first = static_cast<int32_t>(z);
            break;
        case FFT_PROP_TABS_BEGIN: stopCount_ = 0; break;
        default: break;
    }
}

}  // namespace fft::formats
