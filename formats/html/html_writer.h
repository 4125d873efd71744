// A standalone HTML5 page that keeps the final-form layout of a document,
// written from the document layer's structure: UTF-8, the input's base name
// as the title ("stdin" for "-"; bytes of the name that are not UTF-8
// become U+FFFD, as in JSON), its own stylesheet, no scripts and no
// external resources.
//
// The sheet is monospace at 10 characters per inch: a column is 144 twips
// (0.1 in), and text is white-space: pre-wrap. A font up to 12 pt takes one
// column per character. A larger font takes the fewest whole columns that
// hold its characters (kColumnHalfPoints per column: 18 pt takes two), so
// its letters never overlap and the text after it stays on the columns.
//
//   page 2, 3 ...     <hr class="page-end"> before the page's content
//   paragraph         <p>, opened at its first run with the paragraph's
//                     style and the first run's font: justified as
//                     text-align: justify, the left indent as margin-left,
//                     the first-line indent as text-indent (first - left),
//                     so a hanging indent hangs; the font identifier as
//                     class font-N, its height as font-size, the line
//                     height as --line (the stylesheet makes every line at
//                     least that high); an empty paragraph is <p><br></p>
//                     with the font of the text before it
//   run               <b>, <u>, <s>, <sup>, <sub>, inside a <span> with
//                     the font's class and size when the font is not the
//                     paragraph's; elements stay open from run to run while
//                     their attribute is on and nest in the order they were
//                     opened
//   text              escaped; U+00A0 as &nbsp;
//   soft hyphen       &shy;           symbol N   <span class="special-N">
//   line break        <br>; one right before the paragraph's end is doubled,
//                     as a block's last <br> draws no line of its own
//   tab               filled up to its target with the stop's leader
//                     character (spaces when it has none), below
//
// Tabs. A tab reaches the layer's target, unless the page's column is not
// the layer's (after text placed against a right, centre or decimal stop,
// or in a font wider than a column): then it reaches the first of the
// paragraph's stops past the page's column, else the next multiple of 5
// columns, as the layer finds one. A left stop (or none) starts the text
// after it at the stop's column. For a right, centre or decimal stop the text after the tab, up to
// the next tab, line break or paragraph end (the segment), is held to be
// measured: a right stop ends it at the stop, a centre stop centres it on
// the stop, a decimal stop puts its first alignChar at the stop (a segment
// without one ends at the stop). When the segment does not fit before the
// stop the fill is empty. The segment is written as soon as its fill is
// known, and at the latest once kMaxHeldSegment bytes are held. Columns:
// each character of text takes its font's columns, marks take none; a
// paragraph's first line starts at its first-line indent's column, a line
// after a break at its left indent's. One tab writes at most kMaxTabFill
// fill characters.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/layer/document_listener.h"
#include "formats/output/output_stream.h"

namespace fft::formats {

class HtmlWriter : public DocumentListener {
   public:
    // Twips per text column of the 10-characters-per-inch sheet.
    static constexpr int64_t kTwipsPerColumn = 144;
    // The font height (half points) whose characters still fit one column.
    static constexpr uint32_t kColumnHalfPoints = 24;
    // The most fill characters one tab writes, however far its stop.
    static constexpr int64_t kMaxTabFill = 256;
    // The most bytes of a segment held after a right, centre or decimal tab.
    static constexpr size_t kMaxHeldSegment = size_t{64} << 10;

    explicit HtmlWriter(OutputStream& out) : out_(out) {}

    void StartDocument(const DocumentInfo& info) override;
    void EndDocument() override;
    void PageBreak(uint32_t number) override;
    void StartParagraph(const ParagraphStyle& style) override;
    void EndParagraph() override;
    void StartRun(const RunStyle& style) override;

    void Text(std::string_view utf8) override;
    void Tab(const TabTarget& target) override;
    void SoftHyphen() override;
    void Symbol(uint32_t code) override;
    void LineBreak() override;

   private:
    struct Font {
        std::optional<uint32_t> id;
        std::optional<uint32_t> height;  // half points
        bool operator==(const Font&) const = default;
    };
    // One open inline element: an attribute's (b, u, s, sup, sub), or a
    // span for a font other than the paragraph's.
    enum class Element : uint8_t { FontSpan, Bold, Underline, Strike, Superscript, Subscript };
    static constexpr size_t kMaxOpen = 6;

    // A tab whose segment is held until it can be placed.
    struct Pending {
        TabStop::Kind kind = TabStop::Kind::Left;
        int64_t stopColumn = 0;
        int64_t startColumn = 0;   // where the tab stood
        int64_t width = 0;         // columns of the segment so far
        int64_t beforeAlign = -1;  // decimal: columns before its alignChar, once seen
        char32_t alignChar = 0;
        char32_t leader = 0;
        int64_t fillPitch = 1;  // columns of one fill character
    };

    // Where content goes: the page, or the held segment.
    void Put(std::string_view bytes) {
        if (into_ != nullptr) {
            into_->append(bytes);
        } else {
            out_.Write(bytes);
        }
    }
    void PutNumber(int64_t n);
    void PutPoints(int64_t n, int64_t divisor);
    void PutEscaped(std::string_view text);
    // Writes count fill characters (at most kMaxTabFill).
    void PutFill(char32_t leader, int64_t count);

    void OpenParagraph();
    void MatchElements();
    void OpenElement(Element element);
    void CloseElement(Element element);
    void CloseElements();
    void PutFontAttributes(const Font& font, bool paragraph, std::string_view& separator);
    void Advance(int64_t columns);
    // Ends the held segment: writes its fill, then the segment.
    void Place();
    // Places the held segment once more text cannot change its fill.
    void PlaceIfSettled();

    OutputStream& out_;

    // The paragraph in hand.
    bool inParagraph_ = false;  // StartParagraph seen, EndParagraph not yet
    bool pOpen_ = false;        // its <p> is written
    ParagraphStyle::Alignment alignment_ = ParagraphStyle::Alignment::Left;
    int32_t leftIndent_ = 0;
    int32_t firstLineIndent_ = 0;
    std::optional<int32_t> lineHeight_;
    std::vector<TabStop> stops_;  // its tab stops
    Font paragraphFont_;          // the font on its <p>
    Font lastFont_;               // of the last run: an empty paragraph's font
    bool endsInBreak_ = false;

    // The run in force and the elements open for it, outermost first.
    RunStyle run_;
    std::array<Element, kMaxOpen> open_{};
    size_t openCount_ = 0;
    Font spanFont_;  // the open FontSpan's font

    int64_t column_ = 0;
    bool holding_ = false;
    Pending pending_;
    std::string held_;
    std::string* into_ = nullptr;  // &held_ while holding, or a style being gathered
};

}  // namespace fft::formats
