// The tagged structure of a PDF file: a Document element under the
// structure tree root and in it a P element for each paragraph of the
// document that draws text, its text in marked content (BDC/EMC) on
// the pages it is drawn on, the parent tree that leads from each page's
// marked content back to its element, and the structure tree root over the
// elements in document order. Elements are written as their paragraphs
// end and each page's entry of the parent tree as the page ends, so memory
// holds the open paragraph's pieces and a number per paragraph and page.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "formats/pdf/pdf_file.h"

namespace fft::formats {

class PdfStructure {
   public:
    // file must outlive the structure.
    explicit PdfStructure(PdfFile& file) : file_(file) {}

    // The operator that opens the open paragraph's marked content on page
    // (its object number), to be closed by "EMC".
    std::string Open(uint32_t page);
    // The paragraph ends: its element is written.
    void EndParagraph();
    // Page ends: its entry of the parent tree is written; the entries its
    // page object takes (none when it has no marked content).
    std::string EndPage();
    // The catalog's entries for the structure, once every page has ended.
    std::string Finish();

   private:
    // The Document element's object, reserved when first asked for.
    uint32_t Document();

    PdfFile& file_;
    uint32_t document_ = 0;
    uint32_t element_ = 0;              // the open paragraph's element, once it has content
    std::vector<std::pair<uint32_t, uint32_t>> pieces_;  // its page and MCID, in order
    std::vector<uint32_t> pageMarks_;   // the element of each MCID of the page in hand
    std::vector<uint32_t> elements_;    // every element written
    std::vector<uint32_t> parentTree_;  // each page's array in the parent tree (by key)
};

}  // namespace fft::formats
