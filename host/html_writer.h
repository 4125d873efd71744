// A standalone HTML5 page (UTF-8, its own stylesheet, no scripts, no
// external resources), written as the calls arrive: nothing proportional to
// the document is held. docs/html.md gives the mapping; in short:
//
//   SOEmitChar(c)      the byte decoded with the code page, escaped; one
//                      column (a byte that decodes to nothing is left out)
//   break 1            ends the paragraph: one <p> per paragraph, an empty
//                      one when the paragraph has no content
//   break 2            closes everything and ends the page
//   attributes 2, 4, 12, 11, 10
//                      <b>, <u>, <s>, <sup>, <sub>, nested in the order they
//                      came on, closed at every paragraph end and page end,
//                      reopened where the next content finds them still on
//   property 12        x = 4 justified (text-align: justify), else normal
//   property 13        margin-left = x, text-indent = z - x (twips, as pt)
//   font id, height    a font-N class and font-size on the <p>, or a span
//                      when they change inside a paragraph
//   line height        line-height of the <p>
//   special 1          spaces up to the next tab stop (see below)
//   special 3          &shy;             special 6   &nbsp; (one column)
//   special 7          U+2011 (one column)
//   special 4          an <hr class="page-end"> between paragraphs
//   specials 8, 9, 10  <span class="special-N"></span>
//
// Formatting calls come before the content they apply to, so a <p> is
// opened at its first content, with the state in force there, and
// attributes are put in force only when content follows them.
//
// Tabs. The page is monospace at 10 characters per inch (every character
// is given exactly 144 twips), so a column is 144 twips and a tab is a run
// of spaces. The column counts what is drawn: it starts at the first-line
// indent when a <p> opens, and each character, special 6 and special 7
// adds one. A tab goes to the first stop of the list last announced
// (property 21, SOAddTabStop..., property 23) whose position is beyond
// column x 144, at column position / 144, and without one to the next
// multiple of 5 columns; the positions are measured as the module measures
// them, by their low 16 bits.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>
#include <vector>

#include "document_writer.h"

namespace fft::host {

class HtmlWriter : public DocumentWriter {
   public:
    HtmlWriter(OutputStream& out, const WriterOptions& options) : DocumentWriter(out, options) {}

    void Opened(int32_t result, const FileTypeInfo& info) override;
    void Finished() override;

    void EmitChar(uint32_t ch) override;
    void EmitSpecial(uint32_t code) override;
    void SetFontHeight(uint32_t height) override { font_.height = height; }
    void AddTabStop(const TabStopRecord& stop) override;
    void Break(uint32_t kind, uint32_t zero, int32_t answer) override;
    void SetFontId(uint32_t id) override {
        font_.id = id;
        font_.idKnown = true;
    }
    void SetLineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2) override;
    void SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) override;

   private:
    // The character attributes, each with its element.
    enum Attribute : uint8_t { kBold, kUnderline, kStrike, kSuper, kSub, kAttributeCount };

    struct Font {
        uint32_t id = 0;
        bool idKnown = false;
        uint32_t height = 0;  // half points; 0: not told
        bool operator==(const Font&) const = default;
    };

    void BeginPage();
    void EndPage();
    // Opens the paragraph if needed and puts the font and attributes in
    // force; false once the page has ended.
    bool BeginContent();
    void OpenParagraph();
    void CloseParagraph();
    void SyncInline();
    void CloseAttributesFrom(size_t depth);
    void PageEnd();
    void Tab();
    void WriteFontStyle(const Font& font);

    // The state in force, as the module last told it.
    Font font_;
    std::array<bool, kAttributeCount> on_{};
    std::array<uint64_t, kAttributeCount> onSince_{};  // when each last came on
    uint64_t switches_ = 0;
    bool justified_ = false;
    int32_t indentLeft_ = 0;   // twips
    int32_t indentFirst_ = 0;  // twips
    int32_t lineHeight_ = 0;   // twips; 0: not told
    std::vector<int32_t> tabStops_;

    // What the page has open.
    bool begun_ = false;
    bool ended_ = false;
    bool paragraphOpen_ = false;
    Font paragraphFont_;
    bool fontSpanOpen_ = false;
    Font runFont_;
    std::array<Attribute, kAttributeCount> openAttributes_{};
    size_t openCount_ = 0;
    int64_t column_ = 0;
};

}  // namespace fft::host
