// A PDF/A-2u file of the printed pages, written from the document layer's
// structure in newline mode, where every printed line of the document
// ends in a LineBreak, a paragraph end or a page end inside a paragraph:
// each printed line is a line of the PDF, each page of the document a page
// (a page holding more lines than the paper takes goes on on a new PDF
// page). Lines start at the paragraph's first-line indent (its first) or
// left indent (the others) and lay out as printed_line.h says, one under
// the other by the paragraph's line height; an empty paragraph is an empty
// line. The page is US Letter or A4 with the office formats' margins: 0.25
// inch at the sides, 0.5 inch at the top and bottom. A page whose widest
// line reaches past the right margin (an 85-column line is 8.5 inches) is
// drawn smaller, by as much as that line needs to fit, from the margins'
// top left corner.
//
// Runs are drawn in Liberation Mono, the bold face for bold runs, at the
// run's size; underline and strike are lines drawn in the text's colour
// (black); superscript and subscript are smaller and raised or lowered.
// Symbols (specials 8 to 10) draw nothing, as in the other formats; a
// syllable hyphen shows only at a line end, where the layer hands it as
// "-".
//
// The file is tagged (pdf_structure.h): a P element per paragraph that
// draws text, whose lines are its marked content on each page.
//
// A font or the sRGB profile missing fails the output at the document's
// start with one line that names it and its Debian package.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "formats/layer/document_listener.h"
#include "formats/layer/document_writer.h"
#include "formats/output/output_stream.h"
#include "formats/pdf/pdf_file.h"
#include "formats/pdf/pdf_font.h"
#include "formats/pdf/pdf_structure.h"
#include "formats/pdf/printed_line.h"

namespace fft::formats {

class PdfWriter : public DocumentListener {
   public:
    // out must outlive the writer.
    PdfWriter(OutputStream& out, Paper paper);

    void StartDocument(const DocumentInfo& info) override;
    void EndDocument() override;
    void PageBreak(uint32_t number) override;
    void StartParagraph(const ParagraphStyle& style) override;
    void EndParagraph() override;
    void StartRun(const RunStyle& style) override { run_ = style; }
    void EndRun() override { run_ = RunStyle{}; }
    void Text(std::string_view utf8) override;
    void Tab(const TabTarget& target) override;
    void LineBreak() override;

    // Points: the paper's size and the margins.
    static constexpr double kSideMargin = 18;
    static constexpr double kTopMargin = 36;
    static constexpr double kBottomMargin = 36;

   private:
    PdfFont& FontFor(const RunStyle& style) { return style.bold ? *bold_ : *regular_; }
    // Ends the line in hand, drawing it on the page (a new one when it does
    // not fit).
    void EndLine();
    void EndPage();
    // The page in hand's object number, reserved when first asked for.
    uint32_t PageObject();
    // Ends the open paragraph's marked content on the page, if open.
    void CloseMark();
    static std::string_view FontName(const PdfFont& font, const void* writer);

    OutputStream& out_;
    double width_ = 0, height_ = 0;  // the paper, points
    bool failed_ = false;            // a font or the profile is missing
    std::string title_;
    std::string profile_;
    std::unique_ptr<PdfFont> regular_, bold_;
    PdfFile file_;
    PdfStructure structure_;
    uint32_t pageObject_ = 0;
    bool marked_ = false;  // the page's content is inside a paragraph's marked content

    PrintedLine line_;
    bool inParagraph_ = false;
    int32_t leftIndent_ = 0;
    std::optional<int32_t> lineHeight_;
    RunStyle run_;
    std::string content_;  // the page in hand
    double used_ = 0;      // points of the page's text height taken
    double widest_ = 0;    // where its longest line ends, points from the left margin
    bool pageHasLines_ = false;
};

}  // namespace fft::formats
