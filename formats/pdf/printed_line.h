// One printed line of a PDF page: the glyphs of the line in hand as the
// document layer hands them, grouped in segments (the line's start at its
// indent, then one after each tab), drawn when the line ends.
//
// A segment after a tab stands at the tab's target as its stop aligns it:
// a left stop (or none) starts it there, a right stop ends it there, a
// centre stop centres it there and a decimal stop puts its align character
// there (a segment without one ends there). A segment that would start
// before the end of the one before it starts at that end instead, so text
// never overprints. A stop's leader fills the gap before the segment with
// its character.
//
// Each character takes the column the module counts for it, 144 twips
// (7.2 pt), drawn at its face's natural size: at 12 pt a Liberation Mono
// letter advances 7.2 pt itself; a smaller one (a 10 pt run, a
// superscript) stands in its column with the space left after it, so the
// line keeps the module's columns and the text after an alignment gap
// stands where the text format puts it. A letter wider than a column (a
// run above 12 pt) takes its own width, so large letters never overlap.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/layer/document_listener.h"
#include "formats/pdf/pdf_font.h"

namespace fft::formats {

class PrintedLine {
   public:
    static constexpr double kTwipsPerPoint = 20;
    static constexpr double kColumn = 7.2;  // points: 144 twips
    static constexpr double kDefaultFontSize = 12;  // points, when the run sets no height
    // A superscript or subscript is drawn at this share of the run's size,
    // raised or lowered by its share of the run's size.
    static constexpr double kScriptScale = 0.7;
    static constexpr double kSuperscriptRise = 0.35;
    static constexpr double kSubscriptDrop = 0.15;

    // A new line whose start is indent twips from the left margin.
    void Start(int32_t indent);
    void Text(const RunStyle& style, PdfFont& font, std::string_view utf8);
    // A tab in a run of style drawn in font (its leader's).
    void Tab(const TabTarget& target, const RunStyle& style, PdfFont& font);
    bool empty() const { return glyphs_.empty(); }
    // The line's height in points: the paragraph's line height (twips) or
    // 6 lines to the inch, at least 1.2 times its largest font above 12 pt.
    double Height(std::optional<int32_t> lineHeight) const;
    // Appends the operators that draw the line, its baseline baseline
    // points above the page's bottom and the left margin left points from
    // its left edge, to content, and empties the line; returns where the
    // line ends, points from the left margin. A font is named in the page's
    // resources by fontName(font, context).
    using FontName = std::string_view (*)(const PdfFont& font, const void* context);
    double Draw(double left, double baseline, std::string& content, FontName fontName,
              const void* context);

   private:
    struct Glyph {
        uint16_t id = 0;
        uint16_t run = 0;  // index in runs_
        char32_t c = 0;
    };
    struct Run {
        RunStyle style;
        PdfFont* font = nullptr;
        double size = kDefaultFontSize;  // points, scripts scaled
        double rise = 0;                 // points above the baseline
    };
    struct Segment {
        double position = 0;  // points from the left margin
        TabStop::Kind kind = TabStop::Kind::Left;
        char32_t alignChar = 0;
        char32_t leader = 0;
        uint16_t leaderRun = 0;
        size_t first = 0;  // its first glyph
    };
    uint16_t RunFor(const RunStyle& style, PdfFont& font);
    // Its face's advance at the run's size, and the advance it is drawn
    // at, in points.
    double Natural(const Glyph& glyph) const;
    double Advance(const Glyph& glyph) const;
    // The width of glyphs [first, end), in points.
    double Width(size_t first, size_t end) const;
    // Draws glyphs [first, end) from x, and their underline and strike.
    void DrawGlyphs(size_t first, size_t end, double x, double baseline, std::string& content,
                    FontName fontName, const void* context) const;

    std::vector<Glyph> glyphs_;
    std::vector<Run> runs_;
    std::vector<Segment> segments_;
};

// A number for a content stream: at most two decimals, no exponent.
void PutNumber(std::string& content, double value);

}  // namespace fft::formats
