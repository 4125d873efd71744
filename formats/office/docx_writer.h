// The docx format: an Office Open XML word-processing document (a zip
// package) built from the document layer's structure.
//
// Mapping (docs/office.md says the same for users):
//   paragraph   w:p with direct properties: justification, left and
//               first-line (or hanging) indent, line spacing "at least" the
//               document's line height (a larger font is never overlapped),
//               its tab stops (kind, position, leader)
//   run         w:r with bold, single underline, strike, superscript or
//               subscript (superscript when both) and the font height
//   tab         w:tab; the reader places it on the paragraph's stops, and
//               past the last one on the default stops every 720 twips
//               (5 columns), as the layer does. A stop aligned on a
//               character other than '.' is a right stop placed so that
//               the character stands at the stop (char_aligned_stops.h):
//               such a paragraph is held in memory until its end, up to
//               kMaxHeldParagraph bytes
//   soft hyphen w:softHyphen; a line end kept as a line break: w:br, and
//               the settings ask readers not to stretch a justified line
//               that ends in one (w:doNotExpandShiftReturn)
//   page end    between paragraphs, the next paragraph starts a page
//               (w:pageBreakBefore; an empty page is an empty paragraph
//               that does); inside one, a page break in the run
//               (w:br w:type="page")
//   fonts       every font id is the one monospace family, Courier New, at
//               the run's height (12 pt when the document sets none)
//   page        US Letter, the document's 85-column 10-pitch sheet, with a
//               text width of 8 inches
// Direct formatting needs no style table, so the parts after
// word/document.xml are the same for every document, and word/document.xml
// is deflated into the package as it is written: nothing grows with the
// document.
#pragma once

#include <vector>

#include "formats/office/char_aligned_stops.h"
#include "formats/office/office_package.h"
#include "formats/office/office_writer.h"
#include "formats/output/output_stream.h"

namespace fft::formats {

class DocxWriter : public OfficeWriter {
   public:
    // The most XML of a paragraph held to place its stops on characters;
    // past it the stops are placed for the cells measured so far.
    static constexpr size_t kMaxHeldParagraph = 64 * 1024;

    // out must outlive the writer.
    explicit DocxWriter(OutputStream& out) : OfficeWriter(out) {}

    void StartDocument(const DocumentInfo& info) override;
    void EndDocument() override;
    void StartParagraph(const ParagraphStyle& style) override;
    void EndParagraph() override;
    void StartRun(const RunStyle& style) override;
    void EndRun() override;
    void Text(std::string_view utf8) override;
    void Tab(const TabTarget& target) override;
    void SoftHyphen() override;
    void LineBreak() override;

   private:
    void BreakPageInParagraph() override;
    // Where the paragraph's markup goes: the body, or memory while held.
    XmlWriter& Xml() { return holding_ ? held_ : *body_; }
    // w:p and its properties, into the body.
    void WriteParagraphStart(const ParagraphStyle& style, bool pageBreak);
    // Ends holding: the properties, then what was held.
    void Release();
    void ReleaseIfFull();
    void EndText();
    // An element of its own in the run (a tab, a soft hyphen, a break),
    // after the text before it.
    void Mark(std::string_view element);

    XmlWriter* body_ = nullptr;  // word/document.xml, the package's open part
    bool textOpen_ = false;      // a w:t is open in the run
    bool runOpen_ = false;
    std::vector<TabStop> stops_;   // the paragraph's, copied
    uint32_t runHalfPoints_ = 24;  // the run's letters' height
    // A paragraph held until its stops on characters are placed: its
    // style (with stops_) and whether it starts a page.
    CharAlignedStops charStops_;
    bool holding_ = false;
    XmlWriter held_;
    ParagraphStyle heldStyle_;
    bool heldPageBreak_ = false;
};

}  // namespace fft::formats
