// A standalone HTML5 page that keeps the final-form layout of a document,
// written from the document layer's structure: UTF-8, the input's base name
// as the title ("stdin" for "-"; bytes of the name that are not UTF-8
// become U+FFFD, as in JSON), its own stylesheet, no scripts and no
// external resources.
//
// The sheet is monospace, its letters at their face's natural width (no
// letter spacing at any size), and text is white-space: pre-wrap.
//
//   page end          between paragraphs: <hr class="page-end">; inside
//                     one: <span class="page-end" data-page="N"></span>,
//                     an inline mark of no width that a printed page
//                     breaks before (after a <br> in a kept paragraph,
//                     whose printed line it ends)
//   paragraph         <p>, opened at its first run with the paragraph's
//                     style and the first run's font: justified as
//                     text-align: justify, the left indent as margin-left,
//                     the first-line indent as text-indent (first - left),
//                     so a hanging indent hangs; the font identifier as
//                     class font-N, its height as font-size, the line
//                     height as line-height (at least 1.2 times a font
//                     larger than 12 pt); an empty paragraph is <p><br></p>
//                     with the font of the text before it
//   run               <b>, <u>, <s>, <sup>, <sub>, inside a <span> with
//                     the font's class and size when the font is not the
//                     paragraph's; elements stay open from run to run while
//                     their attribute is on and nest in the order they were
//                     opened, and are opened at the run's first content
//   text              escaped; U+00A0 as &nbsp;
//   soft hyphen       &shy;           symbol N   <span class="special-N">
//   line break        <br>; one right before the paragraph's end is doubled,
//                     as a block's last <br> draws no line of its own
//   tab               the text after it placed at its target, below
//
// Tabs. Text after a tab stands at the tab's target position (twips from
// the left margin) as the stop's kind places it, whatever the width of the
// letters before it. The writer holds the text of a line from a place it
// knows (the line's start at its indent, or a stop it placed text at: the
// anchor) up to the next tab, and writes it as a cell: an inline flex box
// <span class="tab-cell" style="min-width:W">, W the distance from the
// anchor to the stop, so the text after it starts at the stop (or right
// after the cell's text, if that is longer). The cell holds the text as
// one item, then the tab itself as text of no width (a tab character, or
// an alignment gap's blanks: what a reader copies), the stop's leader (an
// item that fills the rest), and after a right or decimal stop the text
// aligned on it (the last item, pushed to the cell's end): a right stop's
// text ends at the stop, a decimal stop's up to its alignChar (the rest
// follows from the stop; a text without one ends at the stop). A centre
// stop's text is centred on the stop in a box of no width
// (<span class="align-centre">). Text that does not end in a tab is
// written as it is; a tab with no room before its stop is only its text.
//
// Where the line's start is not known (a joined paragraph past its first
// printed line, or kMaxJoinedColumns columns after its anchor, after a
// page end inside a joined paragraph, or once kMaxHeldSegment bytes are
// held) a tab is a gap of the width the layer counted
// (<span class="tab-cell" style="width:W">, target.position -
// target.from), and right and decimal text is aligned in a box of no width
// (<span class="align-right">). In a kept paragraph after text aligned on
// a right, centre or decimal stop the layer's column (one per character
// after the stop) is not the page's: the tab then reaches the first of the
// paragraph's stops past the page's column, else the next multiple of 5
// columns, as the layer finds one.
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
    // Twips per column, as the layer counts a line's characters.
    static constexpr int64_t kTwipsPerColumn = 144;
    // The largest font height (half points) whose lines keep the
    // document's line height; larger fonts get 1.2 times their own.
    static constexpr uint32_t kColumnHalfPoints = 24;
    // The most leader characters one tab writes, however far its stop.
    static constexpr int64_t kMaxTabFill = 256;
    // The most bytes of a line held before it is written as it is.
    static constexpr size_t kMaxHeldSegment = size_t{64} << 10;
    // The most columns of a joined paragraph held after an anchor: a
    // printed line's at most.
    static constexpr int64_t kMaxJoinedColumns = 80;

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

    // Where a tab sends the text after it.
    struct Stop {
        TabStop::Kind kind = TabStop::Kind::Left;
        int64_t position = 0;  // twips
        char32_t alignChar = 0;
        char32_t leader = 0;
        uint32_t blanks = 0;  // an alignment gap's (TabTarget::blanks)
    };
    // Text aligned on a right or decimal stop, held in the cell of the text
    // before its tab (from byte at of held_).
    struct Aligned {
        size_t at = 0;
        Stop stop;
    };
    // A box of no width open in the page, text aligned in it on a stop.
    struct Box {
        TabStop::Kind kind = TabStop::Kind::Left;  // Left: none open
        int64_t stopColumn = 0;
        int64_t width = 0;       // columns so far
        char32_t alignChar = 0;  // decimal: the box ends before it
    };

    // Where content goes: the page, or the held line.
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
    // Writes count leader characters (at most kMaxTabFill).
    void PutLeader(char32_t leader, int64_t count);

    void OpenParagraph();
    void MatchElements();
    // Opens what the run needs before its content, after a cell closed them.
    void Reopen() {
        if (stale_) MatchElements();
    }
    void OpenElement(Element element);
    void CloseElement(Element element);
    void CloseElements();
    void PutFontAttributes(const Font& font, bool paragraph, std::string_view& separator);

    void PutText(std::string_view utf8);
    // The stop a tab reaches, from where the page stands.
    Stop StopFor(const TabTarget& target, int64_t& from) const;
    // Starts holding the line's text from a place known on the page.
    void Anchor(int64_t twips);
    // Writes the held text: as a cell ending at the tab's stop, when that
    // is past the anchor; else (or tab null) as it is. Holds nothing after.
    void WriteHeld(const Stop* tab);
    // The text of a tab in its cell, of no width: a tab character, or an
    // alignment gap's blanks, so that the page's text keeps its separator.
    void PutGap(const Stop& tab);
    // Ends what the held text and the open box hold at a tab, a line end or
    // a page end; the line's own text goes on from the aligned stop, if any.
    void EndSegment();
    void CloseBox();
    // Ends the text of a decimal stop before its alignChar.
    void EndBeforeAlignChar();

    OutputStream& out_;

    // The paragraph in hand.
    bool pOpen_ = false;  // its <p> is written
    bool kept_ = false;   // its lines are kept (LineBreak, page ends end lines)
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
    Font spanFont_;       // the open FontSpan's font
    bool stale_ = false;  // the open elements may not be the run's

    // Columns of the line: as the page stands (one a character of the
    // line's own text, a stop's after text aligned on it), and as the layer
    // counts them (one a character after the layer's stop).
    int64_t column_ = 0;
    int64_t layerColumn_ = 0;
    bool holding_ = false;  // the line since anchor_ is in held_
    int64_t anchor_ = 0;    // twips from the left margin
    std::string held_;
    std::optional<Aligned> aligned_;
    Box box_;
    std::string* into_ = nullptr;  // &held_ while holding, or a style being gathered
};

}  // namespace fft::formats
