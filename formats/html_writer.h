// A standalone HTML5 page that keeps the final-form layout of a document:
// UTF-8, the input's base name as the title ("stdin" for "-"; bytes of
// the name that are not UTF-8 become U+FFFD, as in JSON), its own
// stylesheet, no scripts and no external resources. The page is a
// monospace sheet at 10 characters per inch, so one column is 144 twips
// (0.1 in) whatever the font height, and text is white-space: pre-wrap.
//
//   SOEmitChar(c)   the byte decoded with the code page, escaped; a byte
//                   that decodes to nothing is left out
//   break 1         ends the paragraph's <p>; a paragraph without content
//                   is <p><br></p>, one blank line
//   break 2         closes everything and ends the page; calls after it
//                   write nothing
//   special 1       spaces up to the next tab stop the host was told (the
//                   first in the list whose position > column x 144, at
//                   column position / 144), else to the next multiple of 5
//                   columns; at most kMaxTabFill spaces
//   special 3       &shy;         special 6   &nbsp;     special 7  U+2011
//   special 4       <hr class="page-end">, between paragraphs: an open <p>
//                   is closed and the text after it goes on in a new one
//   specials 8-10   <span class="special-N"></span>; other specials nothing
//   special 2       a line end, as --line-ends says (see line_ends.h):
//                   nothing (join); a space before the next text of the
//                   paragraph (space); a <br> inside the paragraph
//                   (newline), "-<br>" after a syllable hyphen. A <br>
//                   right before a paragraph break is doubled, so the empty
//                   line it leaves shows, as in the text format
// With --plain, special 6 and U+00A0 and U+2007 are a space and special 7
// and U+2011 are "-".
//
// A <p> is opened at its paragraph's first content, with the state in
// force then: alignment 4 as text-align: justify, indents (property 13, in
// twips from the left margin) as margin-left = left and text-indent =
// first - left, the font identifier as class font-N, font height (half
// points) as font-size and line height (twips) as line-height. Alignment,
// indents and line height changed within a paragraph apply from the next
// one; a font identifier or height changed within one opens a span with
// its class and size.
//
// Attributes 2 <b>, 4 <u>, 12 <s>, 11 <sup> and 10 <sub> nest in the order
// they were switched on: switching one off closes the ones inside it too
// and reopens those still on. An attribute already on stays one element.
// Elements are closed at every paragraph end and page end and opened again
// at the next content while their attribute is on. Each read re-announces
// the attributes that are on, so a read that ended at a paragraph break
// leaves none on.
//
// Columns, for tabs: each character shown, special 6 and special 7 is one
// column, and so is the space a line end writes under --line-ends space; a
// paragraph starts at its first-line indent's column, and so does the text
// after a page end; the line after a <br> starts at the left indent's
// column, where the browser puts it.
//
// Nothing proportional to the document is kept: the page is written as the
// calls arrive.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "formats/document_writer.h"

namespace fft::formats {

class HtmlWriter : public DocumentWriter {
   public:
    // Twips per text column of the 10-characters-per-inch page.
    static constexpr int64_t kTwipsPerColumn = 144;
    // The most spaces one tab writes, however far its stop.
    static constexpr int64_t kMaxTabFill = 256;
    // The most tab stops kept from one list.
    static constexpr size_t kMaxTabStops = 64;

    HtmlWriter(OutputStream& out, const WriterOptions& options)
        : DocumentWriter(options), out_(out), lineEnds_(options.lineEnds) {}

    void Opened(int32_t result, const FileTypeInfo& info) override;
    void ReadDone(int32_t result) override;
    void Finished() override;

    void EmitChar(uint32_t ch) override;
    void EmitSpecial(uint32_t code) override;
    void Break(uint32_t kind, uint32_t zero, int32_t answer) override;
    void SetFontHeight(uint32_t height) override { state_.font.height = height; }
    void SetFontId(uint32_t id) override { state_.font.id = id; }
    void SetLineHeight(uint32_t /*three*/, int32_t height, uint32_t /*zero1*/,
                       uint32_t /*zero2*/) override {
        state_.lineHeight = height;
    }
    void AddTabStop(const TabStopRecord& stop) override;
    void SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) override;

   private:
    struct Font {
        std::optional<uint32_t> id;
        std::optional<uint32_t> height;  // half points
        bool operator==(const Font&) const = default;
    };
    // What a <p> takes from the state in force when it opens.
    struct ParagraphState {
        uint32_t alignment = 1;
        int32_t left = 0;   // twips
        int32_t first = 0;  // twips
        std::optional<int32_t> lineHeight;
        Font font;
    };
    // One open inline element: an attribute's, or (attribute 0) a span for
    // a font other than the paragraph's.
    struct Inline {
        uint32_t attribute = 0;
        Font font;
        bool operator==(const Inline&) const = default;
    };
    static constexpr size_t kMaxInline = 6;  // a font span and five attributes

    void BeginPage();
    void EndPage();
    // Makes sure a <p> is open and its inline elements match the state.
    void Content();
    void OpenParagraph();
    void CloseParagraph();
    void MatchInline();
    void OpenInline(const Inline& element);
    void CloseInline(const Inline& element);
    void WriteFont(const Font& font, bool withClass);
    void WriteEscaped(std::string_view text);
    void Tab();
    void LineEnd();
    // Writes the space a line end left before text, if the rule wants one.
    void SpaceBefore(std::string_view text, bool hyphen = false) {
        endsInBreak_ = false;
        if (lineEnds_.Text(text, hyphen)) [[unlikely]] {
            out_.Put(' ');
            ++column_;
        }
    }

    bool begun_ = false;
    bool ended_ = false;
    bool inParagraph_ = false;
    OutputStream& out_;
    ParagraphState state_;      // in force
    ParagraphState paragraph_;  // of the open <p>
    int64_t column_ = 0;
    LineEndRule lineEnds_;
    bool endsInBreak_ = false;      // the open <p> ends in a line end's <br>
    std::array<uint32_t, 5> on_{};  // attributes on, in switching-on order
    size_t onCount_ = 0;
    std::array<Inline, kMaxInline> open_{};  // open inline elements, outermost first
    size_t openCount_ = 0;
    std::array<int32_t, kMaxTabStops> stops_{};  // told positions, in twips
    size_t stopCount_ = 0;
};

}  // namespace fft::formats
