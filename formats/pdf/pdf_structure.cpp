/*
 * Builds the tagged structure of a PDF: an element for each paragraph, tied both ways to the
 * marked content that draws it. Open numbers a piece of the current paragraph on a page,
 * EndParagraph writes the element, and EndPage writes the page's list from mark to element. Finish
 * joins these into one tree. A paragraph may stay open across EndPage, since its object number is
 * reserved at its first piece.
 */
#include "formats/pdf/pdf_structure.h"

namespace fft::formats {
namespace {

std::string Reference(uint32_t number) { return std::to_string(number) + " 0 R"; }

// References written in lines of a few thousand bytes.
template <class Each>
std::string Joined(size_t count, Each each) {
    std::string text;
    // Counts the bytes since the last break: with 8-byte references such as "1234 0 R", the break
    // follows the 501st, at 4008.
    size_t line = 0;
    for (size_t i = 0; i < count; ++i) {
        const size_t before = text.size();
        text += each(i);
        line += text.size() - before;
        if (line > 4000) {
            text.push_back('\n');
            line = 0;
        } else {
            text.push_back(' ');
        }
    }
    return text;
}

}  // namespace

uint32_t PdfStructure::Document() {
    if (document_ == 0) document_ = file_.Reserve();
    return document_;
}

std::string PdfStructure::Open(uint32_t page) {
    if (element_ == 0) element_ = file_.Reserve();
    // The MCID is the mark's index in pageMarks_, which EndPage empties, so numbering restarts at
    // 0 on each page and the array written there is indexed by MCID.
    const auto mcid = static_cast<uint32_t>(pageMarks_.size());
    pageMarks_.push_back(element_);
    pieces_.emplace_back(page, mcid);
    return "/P <</MCID " + std::to_string(mcid) + ">> BDC\n";
}

void PdfStructure::EndParagraph() {
    if (element_ == 0) return;
    // There is one of these for every paragraph, so it is written short: a
    // paragraph on one page names its page and its MCID alone, one across
    // pages a marked-content reference for each piece.
    const std::string head = "<</S/P/P " + Reference(Document());
    if (pieces_.size() == 1) {
        file_.Object(head + "/Pg " + Reference(pieces_[0].first) + "/K " +
                         std::to_string(pieces_[0].second) + ">>",
                     element_);
    } else {
        const std::string kids = Joined(pieces_.size(), [this](size_t i) {
            return "<</Type/MCR/Pg " + Reference(pieces_[i].first) + "/MCID " +
                   std::to_string(pieces_[i].second) + ">>";
        });
        file_.Object(head + "/K[" + kids + "]>>", element_);
    }
    elements_.push_back(element_);
    element_ = 0;
    pieces_.clear();
}

std::string PdfStructure::EndPage() {
    if (pageMarks_.empty()) return {};
    const std::string marks =
        Joined(pageMarks_.size(), [this](size_t i) { return Reference(pageMarks_[i]); });
    parentTree_.push_back(file_.Object("[" + marks + "]"));
    pageMarks_.clear();
    // The key is the page's index in parentTree_, the same one Finish writes in Nums; pages
    // without marks take none.
    return " /StructParents " + std::to_string(parentTree_.size() - 1);
}

std::string PdfStructure::Finish() {
    EndParagraph();
    const std::string nums = Joined(parentTree_.size(), [this](size_t i) {
        return std::to_string(i) + " " + Reference(parentTree_[i]);
    });
    const uint32_t tree = file_.Object("<< /Nums [" + nums + "] >>");
    const std::string kids =
        Joined(elements_.size(), [this](size_t i) { return Reference(elements_[i]); });
    const uint32_t document = Document();
    // The root and the document element name each other, so the root's number is needed before
    // either is written.
    const uint32_t root = file_.Reserve();
    file_.Object("<< /Type /StructElem /S /Document /P " + Reference(root) + " /K [" + kids +
                     "] >>",
                 document);
    file_.Object("<< /Type /StructTreeRoot /K [" + Reference(document) + "] /ParentTree " +
                     Reference(tree) + " /ParentTreeNextKey " +
                     std::to_string(parentTree_.size()) + " >>",
                 root);
    return " /MarkInfo << /Marked true >> /StructTreeRoot " + Reference(root);
}

}  // namespace fft::formats
