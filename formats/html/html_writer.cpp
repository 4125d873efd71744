#include "formats/html/html_writer.h"

#include <algorithm>
#include <charconv>

#include "formats/encoding/text_scan.h"
#include "formats/encoding/utf8.h"

namespace fft::formats {
namespace {

// Letters keep their face's natural width. A cell (the text before a tab)
// is a flex box as wide as up to its stop at least: the text one item, the
// leader one that fills what is left, the text aligned on a right or
// decimal stop the last, pushed to the end. A box of no width aligns text
// on a stop where the line's start is not known, and centres it always.
// The page end inside a paragraph is a mark of no width on screen and a
// block that starts a new sheet in print; printed, a page end between
// paragraphs draws nothing either: the new sheet shows it.
constexpr std::string_view kStyle =
    "body{margin:0.5in auto;max-width:8in;padding:0 0.25in;"
    "font-family:monospace;font-size:12pt;color:#000;background:#fff}\n"
    "p{margin:0;white-space:pre-wrap;overflow-wrap:break-word}\n"
    "p sup,p sub{line-height:0}\n"
    ".tab-cell,.align-right,.align-centre{display:inline-flex;white-space:pre;text-indent:0}\n"
    ".tab-cell>.aligned{margin-left:auto}\n"
    ".tab-cell>.leader{flex:1 0 0;width:0;overflow:hidden}\n"
    ".tab-cell>.gap{width:0;overflow:hidden}\n"
    ".align-right,.align-centre{width:0;justify-content:flex-end}\n"
    ".align-centre{justify-content:center}\n"
    "span.page-end{display:inline-block;position:relative;width:0;height:1em;"
    "vertical-align:-0.2em;border-left:1px dashed #36c;margin:0 1px 0 -2px}\n"
    "span.page-end::after{content:attr(data-page);position:absolute;left:2px;top:-0.6em;"
    "font-size:7pt;line-height:1;color:#36c}\n"
    "hr.page-end{border:0;border-top:1px dashed #888;margin:12pt 0;"
    "break-after:page;page-break-after:always}\n"
    "@media print{hr.page-end{border:0;margin:0}"
    "span.page-end{display:block;height:0;border:0;margin:0;"
    "break-before:page;page-break-before:always}span.page-end::after{content:none}}\n";

std::string_view OpenTag(uint8_t element) {
    constexpr std::string_view kTags[] = {"", "<b>", "<u>", "<s>", "<sup>", "<sub>"};
    return kTags[element];
}

std::string_view CloseTag(uint8_t element) {
    constexpr std::string_view kTags[] = {"</span>", "</b>", "</u>", "</s>", "</sup>", "</sub>"};
    return kTags[element];
}

std::string_view BaseName(std::string_view name) {
    if (name == "-" || name.empty()) return "stdin";
    const size_t slash = name.find_last_of('/');
    if (slash == std::string_view::npos || slash + 1 == name.size()) return name;
    return name.substr(slash + 1);
}

// A leader the page can show: not a control, a surrogate or a noncharacter
// (those would make the page invalid); anything else is filled with spaces.
bool Showable(char32_t c) {
    if (c <= 0x20 || (c >= 0x7F && c <= 0x9F) || c > 0x10FFFF) return false;
    if (c >= 0xD800 && c <= 0xDFFF) return false;
    return (c & 0xFFFE) != 0xFFFE && !(c >= 0xFDD0 && c <= 0xFDEF);
}

int64_t CodePoints(std::string_view utf8) {
    return static_cast<int64_t>(utf8.size() -
                                scan::ContinuationBytes(utf8.data(), utf8.data() + utf8.size()));
}

}  // namespace

// ---- Output helpers ---------------------------------------------------------

void HtmlWriter::PutNumber(int64_t n) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, n).ptr;
    Put(std::string_view(digits, static_cast<size_t>(end - digits)));
}

// n / divisor points, with the fraction's trailing zeros left out; divisor
// is 2 (half points) or 20 (twips).
void HtmlWriter::PutPoints(int64_t n, int64_t divisor) {
    if (n < 0) Put("-");
    const uint64_t magnitude = n < 0 ? 0 - static_cast<uint64_t>(n) : static_cast<uint64_t>(n);
    PutNumber(static_cast<int64_t>(magnitude / static_cast<uint64_t>(divisor)));
    // The fraction in hundredths: 1/2 and 1/20 both have exact ones.
    const uint64_t hundredths =
        magnitude % static_cast<uint64_t>(divisor) * static_cast<uint64_t>(100 / divisor);
    if (hundredths != 0) {
        const char fraction[3] = {'.', static_cast<char>('0' + hundredths / 10),
                                  static_cast<char>('0' + hundredths % 10)};
        Put(std::string_view(fraction, hundredths % 10 != 0 ? 3 : 2));
    }
    Put("pt");
}

void HtmlWriter::PutEscaped(std::string_view text) {
    const char* const end = text.data() + text.size();
    const char* plain = text.data();  // the first byte not yet put
    const char* at = plain;
    // The bytes that may need escaping: & < > " ' and the lead byte of U+00A0.
    while ((at = scan::FindAnyOf<'&', '<', '>', '"', '\'', 0xC2>(at, end)) != end) {
        std::string_view entity;
        switch (*at) {
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            case '"': entity = "&quot;"; break;
            case '\'': entity = "&#39;"; break;
            default:  // 0xC2
                if (end - at > 1 && at[1] == '\xA0') entity = "&nbsp;";
                break;
        }
        if (entity.empty()) {
            ++at;
            continue;
        }
        if (at != plain) Put(std::string_view(plain, static_cast<size_t>(at - plain)));
        Put(entity);
        at += entity == "&nbsp;" ? 2 : 1;
        plain = at;
    }
    if (end != plain) Put(std::string_view(plain, static_cast<size_t>(end - plain)));
}

void HtmlWriter::PutLeader(char32_t leader, int64_t count) {
    count = std::clamp<int64_t>(count, 0, kMaxTabFill);
    const std::string one = EncodeUtf8(leader);
    for (int64_t i = 0; i < count; ++i) PutEscaped(one);
}

// ---- Document and pages -----------------------------------------------------

void HtmlWriter::StartDocument(const DocumentInfo& info) {
    out_.Write("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>");
    PutEscaped(ReplaceInvalidUtf8(BaseName(info.name)));
    out_.Write("</title>\n<style>\n");
    out_.Write(kStyle);
    out_.Write("</style>\n</head>\n<body>\n");
}

void HtmlWriter::EndDocument() { out_.Write("</body>\n</html>\n"); }

// Between paragraphs a rule; inside one (the layer hands it between words)
// a mark that ends the printed line of a kept paragraph, as the page end
// did, and in a joined one leaves the line to the browser.
void HtmlWriter::PageBreak(uint32_t number) {
    if (!pOpen_) {
        out_.Write("<hr class=\"page-end\">\n");
        return;
    }
    EndSegment();
    WriteHeld(nullptr);
    if (kept_) Put("<br>");
    Put("<span class=\"page-end\" data-page=\"");
    PutNumber(number);
    Put("\"></span>");
    endsInBreak_ = false;
    column_ = layerColumn_ = leftIndent_ / kTwipsPerColumn;
    if (kept_) Anchor(leftIndent_);
}

// ---- Paragraphs -------------------------------------------------------------

namespace {

uint32_t HeightOf(const std::optional<uint32_t>& height) { return height.value_or(0); }

}  // namespace

void HtmlWriter::StartParagraph(const ParagraphStyle& style) {
    pOpen_ = false;
    endsInBreak_ = false;
    alignment_ = style.alignment;
    leftIndent_ = style.leftIndent;
    firstLineIndent_ = style.firstLineIndent;
    lineHeight_ = style.lineHeight;
    stops_.assign(style.tabStops.begin(), style.tabStops.end());
    kept_ = style.lines == ParagraphStyle::Lines::Kept;
    column_ = layerColumn_ = firstLineIndent_ / kTwipsPerColumn;
}

// font-size and line-height for an element of this font, each after
// separator. The paragraph's element (paragraph) carries the document's
// line height; a font larger than kColumnHalfPoints gets lines at least 1.2
// times its height, so that its lines never overlap.
void HtmlWriter::PutFontAttributes(const Font& font, bool paragraph, std::string_view& separator) {
    const uint32_t height = HeightOf(font.height);
    std::optional<int64_t> line;  // twips
    if (paragraph && lineHeight_ && *lineHeight_ > 0) line = *lineHeight_;
    if (height > kColumnHalfPoints) {
        line = std::max<int64_t>(line.value_or(0), int64_t{height} * 12);  // 1.2 x h/2 pt
    }
    const auto item = [&](std::string_view name) {
        Put(separator);
        Put(name);
        separator = ";";
    };
    if (height != 0) {
        item("font-size:");
        PutPoints(height, 2);
    }
    if (line) {
        item("line-height:");
        PutPoints(*line, 20);
    }
}

void HtmlWriter::OpenParagraph() {
    pOpen_ = true;
    Put("<p");
    if (paragraphFont_.id) {
        Put(" class=\"font-");
        PutNumber(*paragraphFont_.id);
        Put("\"");
    }
    // The style is gathered first, so that an empty one is left out.
    std::string style;
    std::string* const into = into_;
    into_ = &style;
    std::string_view separator = " style=\"";
    if (alignment_ == ParagraphStyle::Alignment::Justified) {
        Put(separator);
        Put("text-align:justify");
        separator = ";";
    }
    if (leftIndent_ != 0) {
        Put(separator);
        Put("margin-left:");
        PutPoints(leftIndent_, 20);
        separator = ";";
    }
    const int64_t indent = int64_t{firstLineIndent_} - leftIndent_;
    if (indent != 0) {
        Put(separator);
        Put("text-indent:");
        PutPoints(indent, 20);
        separator = ";";
    }
    PutFontAttributes(paragraphFont_, true, separator);
    into_ = into;
    Put(style);
    Put(style.empty() ? ">" : "\">");
    Anchor(firstLineIndent_);
}

void HtmlWriter::EndParagraph() {
    if (!pOpen_) {
        paragraphFont_ = lastFont_;
        OpenParagraph();
        Put("<br>");
    }
    EndSegment();
    WriteHeld(nullptr);
    // A <br> at the end of a block draws no empty line of its own; a second
    // one shows the line that the text format ends with.
    if (endsInBreak_) Put("<br>");
    Put("</p>\n");
    pOpen_ = false;
    endsInBreak_ = false;
}

// ---- Runs -------------------------------------------------------------------

void HtmlWriter::StartRun(const RunStyle& style) {
    run_ = style;
    const Font font{style.fontId, style.fontHeight};
    lastFont_ = font;
    if (!pOpen_) {
        paragraphFont_ = font;
        OpenParagraph();
    }
    stale_ = true;  // opened at the run's first content
}

void HtmlWriter::MatchElements() {
    const Font font{run_.fontId, run_.fontHeight};
    const bool spanWanted = !(font == paragraphFont_);
    const auto wanted = [&](Element e) {
        switch (e) {
            case Element::FontSpan: return spanWanted;
            case Element::Bold: return run_.bold;
            case Element::Underline: return run_.underline;
            case Element::Strike: return run_.strike;
            case Element::Superscript: return run_.superscript;
            case Element::Subscript: return run_.subscript;
        }
        return false;
    };
    // The outermost open elements still wanted stay open. A font span is
    // always outermost, so a new, changed or ended one closes everything.
    const bool spanOpen = openCount_ > 0 && open_[0] == Element::FontSpan;
    size_t keep = 0;
    if (spanOpen == spanWanted && (!spanOpen || spanFont_ == font)) {
        while (keep < openCount_ && wanted(open_[keep])) ++keep;
    }
    // Then a new font span, those closed on the way that are still wanted,
    // in their order, and the newly wanted ones.
    std::array<Element, kMaxOpen> next{};
    size_t count = 0;
    for (; count < keep; ++count) next[count] = open_[count];
    if (keep == 0 && spanWanted) next[count++] = Element::FontSpan;
    for (size_t i = keep; i < openCount_; ++i) {
        if (open_[i] != Element::FontSpan && wanted(open_[i])) next[count++] = open_[i];
    }
    for (const Element e : {Element::Bold, Element::Underline, Element::Strike,
                            Element::Superscript, Element::Subscript}) {
        if (wanted(e) && std::find(next.begin(), next.begin() + count, e) == next.begin() + count) {
            next[count++] = e;
        }
    }
    while (openCount_ > keep) CloseElement(open_[--openCount_]);
    for (; openCount_ < count; ++openCount_) {
        open_[openCount_] = next[openCount_];
        if (next[openCount_] == Element::FontSpan) spanFont_ = font;
        OpenElement(next[openCount_]);
    }
    stale_ = false;
}

void HtmlWriter::OpenElement(Element element) {
    if (element != Element::FontSpan) {
        Put(OpenTag(static_cast<uint8_t>(element)));
        return;
    }
    Put("<span");
    if (spanFont_.id) {
        Put(" class=\"font-");
        PutNumber(*spanFont_.id);
        Put("\"");
    }
    std::string_view separator = " style=\"";
    PutFontAttributes(spanFont_, false, separator);
    Put(separator == ";" ? "\">" : ">");
}

void HtmlWriter::CloseElement(Element element) { Put(CloseTag(static_cast<uint8_t>(element))); }

void HtmlWriter::CloseElements() {
    while (openCount_ > 0) CloseElement(open_[--openCount_]);
    stale_ = true;
}

// ---- Content ----------------------------------------------------------------

namespace {

std::string_view BoxOpen(TabStop::Kind kind) {
    return kind == TabStop::Kind::Centre ? "<span class=\"align-centre\"><span>"
                                         : "<span class=\"align-right\"><span>";
}

}  // namespace

void HtmlWriter::PutText(std::string_view utf8) {
    PutEscaped(utf8);
    const int64_t columns = CodePoints(utf8);
    layerColumn_ += columns;
    if (box_.kind != TabStop::Kind::Left) {
        box_.width += columns;
    } else if (!aligned_) {
        column_ += columns;  // aligned text ends at its stop
    }
    if (holding_ && (held_.size() >= kMaxHeldSegment ||
                     (!kept_ && layerColumn_ - anchor_ / kTwipsPerColumn > kMaxJoinedColumns))) {
        // Too long to wait for a tab: written as it is (what is aligned on a
        // stop in its cell), and the line's start is no longer known. Joined
        // text longer than a line is the browser's to wrap.
        if (aligned_) {
            CloseElements();  // a cell holds its own
            const Stop stop = aligned_->stop;
            WriteHeld(&stop);
        } else {
            WriteHeld(nullptr);
        }
    }
}

void HtmlWriter::Text(std::string_view utf8) {
    Reopen();
    endsInBreak_ = false;
    const char32_t alignChar = box_.kind == TabStop::Kind::Decimal ? box_.alignChar
                               : aligned_ && aligned_->stop.kind == TabStop::Kind::Decimal
                                   ? aligned_->stop.alignChar
                                   : 0;
    if (alignChar != 0) {
        const size_t at = utf8.find(EncodeUtf8(alignChar));
        if (at != std::string_view::npos) {
            if (at != 0) PutText(utf8.substr(0, at));
            EndBeforeAlignChar();
            Reopen();
            utf8.remove_prefix(at);
        }
    }
    PutText(utf8);
}

void HtmlWriter::Anchor(int64_t twips) {
    holding_ = true;
    anchor_ = twips;
    held_.clear();
    aligned_.reset();
    into_ = &held_;
}

void HtmlWriter::PutGap(const Stop& tab) {
    Put("<span class=\"gap\">");
    if (tab.blanks == 0) {
        Put("\t");
    } else {
        PutLeader(U' ', tab.blanks);
    }
    Put("</span>");
}

void HtmlWriter::WriteHeld(const Stop* tab) {
    if (!holding_) return;
    holding_ = false;
    into_ = nullptr;
    const std::string_view held = held_;
    const size_t split = aligned_ ? aligned_->at : held.size();
    const std::string_view lead = held.substr(0, split);
    const std::string_view after = held.substr(split);
    if (tab != nullptr && tab->position > anchor_) {
        Put("<span class=\"tab-cell\" style=\"min-width:");
        PutPoints(tab->position - anchor_, 20);
        Put("\">");
        if (!lead.empty()) {
            Put("<span>");
            Put(lead);
            Put("</span>");
        }
        PutGap(*tab);
        if (Showable(tab->leader)) {
            Put("<span class=\"leader\">");
            PutLeader(tab->leader, (tab->position - anchor_) / kTwipsPerColumn + 1);
            Put("</span>");
        }
        if (aligned_ && !after.empty()) {
            Put("<span class=\"aligned\">");
            Put(after);
            Put("</span>");
        }
        Put("</span>");
    } else if (tab != nullptr) {
        // No room before the stop: the tab is only its text.
        Put(lead);
        Put("<span class=\"tab-cell\">");
        PutGap(*tab);
        Put("</span>");
        Put(after);
    } else {
        Put(held);
    }
    held_.clear();
    aligned_.reset();
}

void HtmlWriter::CloseBox() {
    if (box_.kind == TabStop::Kind::Left) return;
    CloseElements();
    Put("</span></span>");
    // Centred text reaches half its width past the stop; the others end
    // at it.
    column_ =
        box_.stopColumn + (box_.kind == TabStop::Kind::Centre ? box_.width - box_.width / 2 : 0);
    box_ = Box{};
}

void HtmlWriter::EndSegment() {
    CloseElements();
    CloseBox();
    if (aligned_) {
        // The aligned text ends its cell at the stop, where the line goes on.
        const Stop stop = aligned_->stop;
        WriteHeld(&stop);
        column_ = stop.position / kTwipsPerColumn;
        Anchor(stop.position);
    }
}

void HtmlWriter::EndBeforeAlignChar() {
    if (box_.kind == TabStop::Kind::Decimal) {
        CloseElements();
        Put("</span></span>");
        column_ = box_.stopColumn;
        box_ = Box{};
    } else {
        EndSegment();  // the text from the alignChar on starts at the stop
    }
}

HtmlWriter::Stop HtmlWriter::StopFor(const TabTarget& target, int64_t& from) const {
    const TabStop* stop = target.stop;
    int64_t position = target.position;
    from = target.from;
    if (holding_ && column_ != layerColumn_) {
        // The layer counted one column per character after each stop, as
        // if every stop were a left one; the page's column decides here.
        stop = nullptr;
        for (const TabStop& candidate : stops_) {
            if (candidate.position > column_ * kTwipsPerColumn) {
                stop = &candidate;
                break;
            }
        }
        position = stop ? stop->position : (column_ - column_ % 5 + 5) * kTwipsPerColumn;
        from = column_ * kTwipsPerColumn;
    }
    if (stop == nullptr) return Stop{TabStop::Kind::Left, position, 0, 0, target.blanks};
    return Stop{stop->kind, position, stop->alignChar, stop->leaderChar, target.blanks};
}

void HtmlWriter::Tab(const TabTarget& target) {
    endsInBreak_ = false;
    EndSegment();
    if (holding_ && target.from / kTwipsPerColumn != layerColumn_) {
        // The layer counts from the start of another printed line than the
        // page's anchor (a joined paragraph's): where it starts is the
        // browser's to say.
        WriteHeld(nullptr);
    }
    int64_t from = 0;
    const Stop stop = StopFor(target, from);
    layerColumn_ = target.position / kTwipsPerColumn;
    const int64_t stopColumn = stop.position / kTwipsPerColumn;
    if (holding_) {
        if (stop.kind == TabStop::Kind::Right || stop.kind == TabStop::Kind::Decimal) {
            // Held in the same cell, which ends at the stop.
            aligned_ = Aligned{held_.size(), stop};
            column_ = stopColumn;
            return;
        }
        WriteHeld(&stop);
        column_ = stopColumn;
        Anchor(stop.position);
    } else {
        // The gap the layer counted, from where it put the tab.
        Put("<span class=\"tab-cell\"");
        if (stop.position > from) {
            Put(" style=\"width:");
            PutPoints(stop.position - from, 20);
            Put("\"");
        }
        Put(">");
        PutGap(stop);
        if (stop.position > from && Showable(stop.leader)) {
            Put("<span class=\"leader\">");
            PutLeader(stop.leader, (stop.position - from) / kTwipsPerColumn + 1);
            Put("</span>");
        }
        Put("</span>");
        column_ = stopColumn;
    }
    if (stop.kind != TabStop::Kind::Left && (!holding_ || stop.kind == TabStop::Kind::Centre)) {
        Put(BoxOpen(stop.kind));
        box_ = Box{stop.kind, stopColumn, 0, stop.alignChar};
    }
}

void HtmlWriter::SoftHyphen() {
    Reopen();
    endsInBreak_ = false;
    Put("&shy;");
}

void HtmlWriter::Symbol(uint32_t code) {
    Reopen();
    endsInBreak_ = false;
    Put("<span class=\"special-");
    PutNumber(code);
    Put("\"></span>");
}

void HtmlWriter::LineBreak() {
    EndSegment();
    WriteHeld(nullptr);
    Put("<br>");
    endsInBreak_ = true;
    column_ = layerColumn_ = leftIndent_ / kTwipsPerColumn;
    Anchor(leftIndent_);
}

}  // namespace fft::formats
