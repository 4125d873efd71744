// The pages and structure of a PDF file, read with QPDF for the pdf
// writer's tests. Built as C++17 on its own: QPDF's JSON header does not
// compile as C++20 under clang.
#pragma once

#include <cstddef>
#include <string>
#include <utility>
#include <vector>

namespace fft::formatstest {

// One text-showing operation of a page: its font resource, size, origin
// and characters.
struct PdfDrawn {
    std::string font;
    double size = 0;
    double x = 0, y = 0;
    double spacing = 0;  // Tc
    std::string text;    // ASCII, through the font's ToUnicode map
};

struct PdfPage {
    double width = 0, height = 0;
    std::string content;  // the content stream, decoded
    std::vector<PdfDrawn> drawn;
    long long structParents = -1;  // its key in the parent tree; -1: none
};

std::vector<PdfPage> Pages(const std::string& bytes);

struct PdfParagraph {
    std::string type;  // the element's /S, without its slash
    // Its marked content: the page's index and the MCID there.
    std::vector<std::pair<size_t, long long>> pieces;
};

struct PdfStructure {
    bool marked = false;       // MarkInfo's Marked
    std::string documentType;  // the root's one element's /S
    std::vector<PdfParagraph> paragraphs;  // that element's kids
    // By parent-tree key and MCID: the index of the element in paragraphs
    // (-1 for another object).
    std::vector<std::vector<int>> parentTree;
};

PdfStructure ReadPdfStructure(const std::string& bytes);

}  // namespace fft::formatstest
