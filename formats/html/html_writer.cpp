#include "formats/html/html_writer.h"

#include <algorithm>
#include <charconv>

#include "formats/encoding/text_scan.h"
#include "formats/encoding/utf8.h"

namespace fft::formats {
namespace {

// Every element of a paragraph takes its pitch from --pitch (0.1 in unless
// a larger font set more): it adds to its own character width what is
// missing to the pitch, so the columns hold for every font height.
constexpr std::string_view kStyle =
    "body{margin:0.5in auto;max-width:8in;padding:0 0.25in;"
    "font-family:monospace;font-size:12pt;color:#000;background:#fff}\n"
    "p{margin:0;white-space:pre-wrap;overflow-wrap:break-word}\n"
    "p,p *{letter-spacing:calc(var(--pitch,0.1in) - 1ch)}\n"
    "p sup,p sub{line-height:0}\n"
    "hr.page-end{border:0;border-top:1px dashed #888;margin:12pt 0;"
    "break-after:page;page-break-after:always}\n";

constexpr std::string_view kSpaces =
    "                                                                ";  // 64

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

void HtmlWriter::PutFill(char32_t leader, int64_t count) {
    count = std::clamp<int64_t>(count, 0, kMaxTabFill);
    if (Showable(leader)) {
        const std::string one = EncodeUtf8(leader);
        for (int64_t i = 0; i < count; ++i) PutEscaped(one);
        return;
    }
    while (count > 0) {
        const int64_t piece = std::min<int64_t>(count, static_cast<int64_t>(kSpaces.size()));
        Put(kSpaces.substr(0, static_cast<size_t>(piece)));
        count -= piece;
    }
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

void HtmlWriter::PageBreak(uint32_t /*number*/) { out_.Write("<hr class=\"page-end\">\n"); }

// ---- Paragraphs -------------------------------------------------------------

namespace {

// Columns one character of a font of this height takes (0: not set).
int64_t PitchOf(uint32_t halfPoints) {
    if (halfPoints <= HtmlWriter::kColumnHalfPoints) return 1;
    return (int64_t{halfPoints} + HtmlWriter::kColumnHalfPoints - 1) /
           HtmlWriter::kColumnHalfPoints;
}

uint32_t HeightOf(const std::optional<uint32_t>& height) { return height.value_or(0); }

}  // namespace

void HtmlWriter::StartParagraph(const ParagraphStyle& style) {
    inParagraph_ = true;
    pOpen_ = false;
    endsInBreak_ = false;
    alignment_ = style.alignment;
    leftIndent_ = style.leftIndent;
    firstLineIndent_ = style.firstLineIndent;
    lineHeight_ = style.lineHeight;
    stops_.assign(style.tabStops.begin(), style.tabStops.end());
    column_ = firstLineIndent_ / kTwipsPerColumn;
}

// font-size, --pitch and line-height for an element of this font, each
// after separator. A font wider than a column gets its pitch, and lines at
// least 1.2 times its height so that its lines never overlap; one that fits
// a column keeps the document's line height. The paragraph's element
// (paragraph) also carries the document's line height; a span sets its
// pitch whenever it differs from the paragraph's.
void HtmlWriter::PutFontAttributes(const Font& font, bool paragraph, std::string_view& separator) {
    const uint32_t height = HeightOf(font.height);
    const int64_t paragraphPitch = PitchOf(HeightOf(paragraphFont_.height));
    const int64_t pitch = height != 0 ? PitchOf(height) : paragraphPitch;
    std::optional<int64_t> line;  // twips
    if (paragraph && lineHeight_ && *lineHeight_ > 0) line = *lineHeight_;
    if (pitch > 1 && height != 0) {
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
    if (paragraph ? pitch > 1 : pitch != paragraphPitch) {
        item("--pitch:");
        PutPoints(pitch * kTwipsPerColumn, 20);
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
}

void HtmlWriter::EndParagraph() {
    if (holding_) Place();
    if (!pOpen_) {
        paragraphFont_ = lastFont_;
        OpenParagraph();
        Put("<br>");
    } else if (endsInBreak_) {
        // A <br> at the end of a block draws no empty line of its own; a
        // second one shows the line that the text format ends with.
        Put("<br>");
    }
    CloseElements();
    Put("</p>\n");
    inParagraph_ = false;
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
    MatchElements();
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
}

// ---- Content ----------------------------------------------------------------

namespace {

// Columns of one character of the run: its font's pitch, or the
// paragraph's when the run sets no height.
int64_t RunPitch(const RunStyle& run, const std::optional<uint32_t>& paragraphHeight) {
    const uint32_t height = HeightOf(run.fontHeight);
    return PitchOf(height != 0 ? height : HeightOf(paragraphHeight));
}

}  // namespace

void HtmlWriter::Advance(int64_t columns) {
    if (holding_) {
        pending_.width += columns;
    } else {
        column_ += columns;
    }
}

void HtmlWriter::Text(std::string_view utf8) {
    endsInBreak_ = false;
    const int64_t pitch = RunPitch(run_, paragraphFont_.height);
    if (holding_ && pending_.kind == TabStop::Kind::Decimal && pending_.beforeAlign < 0 &&
        pending_.alignChar != 0) {
        const size_t at = utf8.find(EncodeUtf8(pending_.alignChar));
        if (at != std::string_view::npos) {
            pending_.beforeAlign = pending_.width + CodePoints(utf8.substr(0, at)) * pitch;
        }
    }
    PutEscaped(utf8);
    Advance(CodePoints(utf8) * pitch);
    if (holding_) PlaceIfSettled();
}

void HtmlWriter::Tab(const TabTarget& target) {
    if (holding_) Place();
    endsInBreak_ = false;
    int64_t stopColumn = target.position / kTwipsPerColumn;
    const TabStop* stop = target.stop;
    if (target.from / kTwipsPerColumn != column_) {
        // The layer counted one column per character and placed every tab
        // as a left one; the page's own column decides here.
        stop = nullptr;
        for (const TabStop& candidate : stops_) {
            if (candidate.position > column_ * kTwipsPerColumn) {
                stop = &candidate;
                break;
            }
        }
        stopColumn = stop ? stop->position / kTwipsPerColumn : column_ - column_ % 5 + 5;
    }
    const int64_t pitch = RunPitch(run_, paragraphFont_.height);
    const TabStop::Kind kind = stop ? stop->kind : TabStop::Kind::Left;
    const char32_t leader = stop ? stop->leaderChar : 0;
    if (kind == TabStop::Kind::Left) {
        const int64_t gap = std::max<int64_t>(stopColumn - column_, 0);
        const int64_t count = std::min((gap + pitch - 1) / pitch, kMaxTabFill);
        PutFill(leader, count);
        column_ += count * pitch;
        return;
    }
    pending_ = Pending{};
    pending_.kind = kind;
    pending_.stopColumn = stopColumn;
    pending_.startColumn = column_;
    pending_.alignChar = stop->alignChar;
    pending_.leader = leader;
    pending_.fillPitch = pitch;
    held_.clear();
    holding_ = true;
    into_ = &held_;
}

void HtmlWriter::PlaceIfSettled() {
    const Pending& p = pending_;
    const int64_t room = p.stopColumn - p.startColumn;
    bool settled = held_.size() >= kMaxHeldSegment;
    switch (p.kind) {
        case TabStop::Kind::Right: settled |= p.width >= room; break;
        case TabStop::Kind::Centre: settled |= p.width / 2 >= room; break;
        case TabStop::Kind::Decimal: settled |= p.beforeAlign >= 0 || p.width >= room; break;
        case TabStop::Kind::Left: settled = true; break;
    }
    if (settled) Place();
}

void HtmlWriter::Place() {
    const Pending& p = pending_;
    int64_t start = p.stopColumn;
    switch (p.kind) {
        case TabStop::Kind::Right: start -= p.width; break;
        case TabStop::Kind::Centre: start -= p.width / 2; break;
        case TabStop::Kind::Decimal: start -= p.beforeAlign >= 0 ? p.beforeAlign : p.width; break;
        case TabStop::Kind::Left: break;
    }
    const int64_t gap = std::max<int64_t>(start - p.startColumn, 0);
    const int64_t count = std::min((gap + p.fillPitch - 1) / p.fillPitch, kMaxTabFill);
    holding_ = false;
    into_ = nullptr;
    PutFill(p.leader, count);
    out_.Write(held_);
    held_.clear();
    column_ = p.startColumn + count * p.fillPitch + p.width;
}

void HtmlWriter::SoftHyphen() {
    endsInBreak_ = false;
    Put("&shy;");
}

void HtmlWriter::Symbol(uint32_t code) {
    endsInBreak_ = false;
    Put("<span class=\"special-");
    PutNumber(code);
    Put("\"></span>");
}

void HtmlWriter::LineBreak() {
    if (holding_) Place();
    Put("<br>");
    endsInBreak_ = true;
    column_ = leftIndent_ / kTwipsPerColumn;
}

}  // namespace fft::formats
