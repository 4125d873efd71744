/*
 * Turns the text and tabs of one printed line into page content operators. Text and Tab only
 * collect glyphs, runs and segments, since a right, centre or decimal segment can't be placed
 * until the width of the text after its tab is known. Draw then walks the segments from left to
 * right and passes each range of glyphs to DrawGlyphs. Start has to come first, as it makes the
 * segment that text before a tab belongs to, and Height has to be asked before Draw, which clears
 * the runs it reads.
 */
#include "formats/pdf/printed_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "formats/encoding/utf8.h"

namespace fft::formats {
namespace {

// Where the underline and the strike are drawn and how thick, in shares of
// the run's size (Liberation Mono's own underline, and half its x-height).
constexpr double kUnderlineOffset = -0.11;
constexpr double kStrikeOffset = 0.26;
constexpr double kLineThickness = 0.05;

// Each glyph takes exactly four digits, high digit first, so the hex string splits into two-byte
// codes: glyph 42 gives 002A.
void PutHex(std::string& content, uint16_t glyph) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    for (int shift = 12; shift >= 0; shift -= 4) content.push_back(kDigits[(glyph >> shift) & 15]);
}

void PutRectangle(std::string& content, double x, double y, double width, double height) {
    PutNumber(content, x);
    content.push_back(' ');
    PutNumber(content, y);
    content.push_back(' ');
    PutNumber(content, width);
    content.push_back(' ');
    PutNumber(content, height);
    content += " re f\n";
}

}  // namespace

// Rounds to whole hundredths before splitting, so a carry reaches the integer part: 11.999 becomes
// 1200 and prints as 12.
void PutNumber(std::string& content, double value) {
    const long long hundredths = std::llround(value * 100);
    const long long whole = hundredths / 100;
    const long long part = std::llabs(hundredths % 100);
    char buffer[32];
    int n = 0;
    // Division loses the sign between -1 and 0: -0.25 gives whole 0 and part 25, so the minus is
    // written here.
    if (hundredths < 0 && whole == 0) {
        n = std::snprintf(buffer, sizeof buffer, "-0");
    } else {
        n = std::snprintf(buffer, sizeof buffer, "%lld", whole);
    }
    if (part != 0) {
        // A trailing zero is dropped but a leading one kept: part 50 prints .5 and part 5 prints
        // .05.
        n += part % 10 == 0 ? std::snprintf(buffer + n, sizeof buffer - n, ".%lld", part / 10)
                            : std::snprintf(buffer + n, sizeof buffer - n, ".%02lld", part);
    }
    content.append(buffer, static_cast<size_t>(n));
}

void PrintedLine::Start(int32_t indent) {
    glyphs_.clear();
    runs_.clear();
    segments_.clear();
    Segment start;
    start.position = indent / kTwipsPerPoint;
    segments_.push_back(start);
}

// Only the latest run is compared, so a style that comes back after another gets a new entry.
// Glyphs keep an index rather than a pointer because runs_ may move as it grows.
uint16_t PrintedLine::RunFor(const RunStyle& style, PdfFont& font) {
    if (!runs_.empty() && runs_.back().style == style && runs_.back().font == &font)
        return static_cast<uint16_t>(runs_.size() - 1);
    Run run;
    run.style = style;
    run.font = &font;
    // fontHeight counts half points: 24 is 12 pt. A superscript at that size is drawn at 8.4 pt
    // and raised 4.2.
    const double size = style.fontHeight && *style.fontHeight > 0 ? *style.fontHeight / 2.0
                                                                  : kDefaultFontSize;
    run.size = size;
    if (style.superscript || style.subscript) {
        run.size = size * kScriptScale;
        run.rise = style.superscript ? size * kSuperscriptRise : -size * kSubscriptDrop;
    }
    runs_.push_back(run);
    return static_cast<uint16_t>(runs_.size() - 1);
}

void PrintedLine::Text(const RunStyle& style, PdfFont& font, std::string_view utf8) {
    const uint16_t run = RunFor(style, font);
    while (!utf8.empty()) {
        const Utf8Char c = FirstUtf8(utf8);
        utf8.remove_prefix(c.length);
        // Malformed bytes become the replacement character, so they still take up room on the
        // line. The loop relies on c.length being above zero.
        const char32_t code = c.valid ? c.codePoint : U'\uFFFD';
        // The character is kept beside its glyph number because a decimal stop looks for its align
        // character in Draw.
        glyphs_.push_back({font.Glyph(code), run, code});
    }
}

void PrintedLine::Tab(const TabTarget& target, const RunStyle& style, PdfFont& font) {
    Segment segment;
    segment.position = target.position / kTwipsPerPoint;
    // The new segment's first glyph is also the end of the segment before it. Two tabs in a row
    // leave an empty segment, which can still draw its leader.
    segment.first = glyphs_.size();
    if (target.stop != nullptr) {
        segment.kind = target.stop->kind;
        segment.alignChar = target.stop->alignChar;
        if (target.stop->leaderChar != U' ') segment.leader = target.stop->leaderChar;
    }
    // The leader is drawn in the face and size of the run the tab is in.
    if (segment.leader != 0) segment.leaderRun = RunFor(style, font);
    segments_.push_back(segment);
}

double PrintedLine::Natural(const Glyph& glyph) const {
    const Run& run = runs_[glyph.run];
    // Font advances are in thousandths of the size: 600 at 12 pt is 7.2 points.
    return run.font->Advance(glyph.id) * run.size / 1000;
}

double PrintedLine::Advance(const Glyph& glyph) const {
    // At an advance of 600, a 10 pt glyph is 6 points wide but takes 7.2, while a 20 pt one takes
    // its own 12.
    return std::max(kColumn, Natural(glyph));
}

double PrintedLine::Width(size_t first, size_t end) const {
    double width = 0;
    for (size_t i = first; i < end; ++i) width += Advance(glyphs_[i]);
    return width;
}

double PrintedLine::Height(std::optional<int32_t> lineHeight) const {
    double height = lineHeight && *lineHeight > 0 ? *lineHeight / kTwipsPerPoint : 12.0;
    for (const Run& run : runs_) {
        // The unscaled size counts here, so a superscript needs as much height as normal text of
        // its run. A 24 pt run raises a 12 point line to 28.8.
        const double size = run.style.fontHeight ? *run.style.fontHeight / 2.0 : kDefaultFontSize;
        if (size > kDefaultFontSize) height = std::max(height, size * 1.2);
    }
    return height;
}

// Splits the range where the run changes and gives each stretch its own text object with an
// absolute position, so no stretch depends on where the one before left off.
void PrintedLine::DrawGlyphs(size_t first, size_t end, double x, double baseline,
                             std::string& content, FontName fontName, const void* context) const {
    while (first < end) {
        const Run& run = runs_[glyphs_[first].run];
        size_t last = first;
        while (last < end && glyphs_[last].run == glyphs_[first].run) ++last;
        const double width = Width(first, last);
        content += "BT /";
        content += fontName(*run.font, context);
        content.push_back(' ');
        PutNumber(content, run.size);
        content += " Tf 1 0 0 1 ";
        PutNumber(content, x);
        content.push_back(' ');
        PutNumber(content, baseline + run.rise);
        // The character spacing takes the run's usual glyph to its
        // column; a glyph of another width gets its own adjustment.
        const double spacing = Advance(glyphs_[first]) - Natural(glyphs_[first]);
        content += " Tm ";
        // A smaller value would round to 0 in PutNumber. A 10 pt glyph with an advance of 600 gets
        // 1.2 points.
        if (spacing > 0.005) {
            PutNumber(content, spacing);
            content += " Tc ";
        }
        content += "[<";
        for (size_t i = first; i < last; ++i) {
            PutHex(content, glyphs_[i].id);
            const double extra = Advance(glyphs_[i]) - Natural(glyphs_[i]) - spacing;
            if (extra > 0.005 || extra < -0.005) {
                content += "> ";
                // TJ subtracts its numbers, in thousandths of the font size, hence the minus.
                // After a spacing of 1.2 at 10 pt, a glyph 10 points wide has an extra of -1.2 and
                // gets 120, which takes the spacing back.
                PutNumber(content, -extra * 1000 / run.size);
                content += " <";
            }
        }
        content += ">] TJ";
        // Character spacing outlasts the text object, so without this reset a later run that sets
        // none would inherit it.
        if (spacing > 0.005) content += " 0 Tc";
        content += " ET\n";
        const double size = run.style.fontHeight ? *run.style.fontHeight / 2.0 : kDefaultFontSize;
        if (run.style.underline)
            PutRectangle(content, x, baseline + run.rise + kUnderlineOffset * size, width,
                         kLineThickness * size);
        // The strike's height follows the drawn size, so that it crosses the letters of a scaled
        // script; its thickness follows the unscaled size. Both rectangles come after ET because
        // paths can't be built inside a text object.
        if (run.style.strike)
            PutRectangle(content, x, baseline + run.rise + kStrikeOffset * run.size, width,
                         kLineThickness * size);
        x += width;
        first = last;
    }
}

double PrintedLine::Draw(double left, double baseline, std::string& content, FontName fontName,
                         const void* context) {
    double end = 0;  // where the text so far ends, points from the left margin
    for (size_t s = 0; s < segments_.size(); ++s) {
        const Segment& segment = segments_[s];
        const size_t last = s + 1 < segments_.size() ? segments_[s + 1].first : glyphs_.size();
        double start = segment.position;
        if (segment.kind != TabStop::Kind::Left) {
            size_t aligned = last;
            if (segment.kind == TabStop::Kind::Decimal) {
                // Only the part before the align character is set left of the stop: 12.50 at
                // position 100 with 7.2 point columns starts at 85.6, which puts the point at 100.
                // Without that character the whole segment counts.
                aligned = segment.first;
                while (aligned < last && glyphs_[aligned].c != segment.alignChar) ++aligned;
            }
            const double width = Width(segment.first, aligned);
            start -= segment.kind == TabStop::Kind::Centre ? width / 2 : width;
        }
        // The first segment is exempt, so a negative indent can start left of the margin. For the
        // others this also keeps start - end from going negative in the leader count below.
        if (s > 0) start = std::max(start, end);
        if (segment.leader != 0) {
            // Whole leader characters, ending where the segment starts.
            const Run& run = runs_[segment.leaderRun];
            Glyph leader{run.font->Glyph(segment.leader), segment.leaderRun, segment.leader};
            const double advance = Advance(leader);
            // The cast drops a partial leader: a gap of 40 points at 7.2 each takes 5, which fill
            // the last 36 points.
            const auto count = advance > 0 ? static_cast<size_t>((start - end) / advance) : 0;
            if (count > 0) {
                const size_t at = glyphs_.size();
                // DrawGlyphs reads from glyphs_ by index, so the leaders are appended for the call
                // and removed at once; the last segment's end was taken before they were added.
                glyphs_.insert(glyphs_.end(), count, leader);
                DrawGlyphs(at, at + count, left + start - count * advance, baseline, content,
                           fontName, context);
                glyphs_.resize(at);
            }
        }
        DrawGlyphs(segment.first, last, left + start, baseline, content, fontName, context);
        end = start + Width(segment.first, last);
    }
    glyphs_.clear();
    runs_.clear();
    segments_.clear();
    return end;
}

}  // namespace fft::formats
