/*
 * Parses PDF bytes held in memory with QPDF and copies what it finds into plain structs. Pages
 * builds a code-to-character map for each font of a page, then matches the text operators in the
 * decoded content stream against one fixed pattern and translates their codes through those maps.
 * ReadPdfStructure walks from the document root down the structure tree, turning references to
 * pages and elements into indices by object id. The two share no state: each parses the bytes
 * anew, and the results stay valid after its QPDF object is gone.
 */
#include "pdf_reading.h"

#include <qpdf/Buffer.hh>
#include <qpdf/QPDF.hh>
#include <qpdf/QPDFObjectHandle.hh>
#include <qpdf/QPDFPageDocumentHelper.hh>

#include <map>
#include <memory>
#include <regex>

namespace fft::formatstest {
namespace {

// Undoes the general-purpose filters such as Flate; the explicit size keeps zero bytes in the
// data.
std::string StreamText(QPDFObjectHandle stream) {
    const std::shared_ptr<Buffer> data = stream.getStreamData(qpdf_dl_generalized);
    return std::string(reinterpret_cast<const char*>(data->getBuffer()), data->getSize());
}

}  // namespace

std::vector<PdfPage> Pages(const std::string& bytes) {
    QPDF pdf;
    pdf.processMemoryFile("doc.pdf", bytes.data(), bytes.size());
    std::vector<PdfPage> pages;
    for (QPDFPageObjectHelper& helper : QPDFPageDocumentHelper(pdf).getAllPages()) {
        QPDFObjectHandle page = helper.getObjectHandle();
        PdfPage p;
        // Items 2 and 3 are the upper right corner, which equals the page's size when the box
        // starts at 0 0.
        QPDFObjectHandle box = page.getKey("/MediaBox");
        p.width = box.getArrayItem(2).getNumericValue();
        p.height = box.getArrayItem(3).getNumericValue();
        p.content = StreamText(page.getKey("/Contents"));
        if (page.hasKey("/StructParents"))
            p.structParents = page.getKey("/StructParents").getIntValue();
        std::map<std::string, std::map<unsigned, char32_t>> glyphs;
        QPDFObjectHandle fonts = page.getKey("/Resources").getKey("/Font");
        for (const std::string& name : fonts.getKeys()) {
            const std::string cmap = StreamText(fonts.getKey(name).getKey("/ToUnicode"));
            static const std::regex kEntry("<([0-9A-F]{4})> <([0-9A-F]{4})>");
            for (auto it = std::sregex_iterator(cmap.begin(), cmap.end(), kEntry);
                 it != std::sregex_iterator(); ++it) {
                // Dropping the slash turns the resource key "/F1" into "F1", the form kShow
                // captures. An entry "<0003> <0041>" maps code 3 to 'A'.
                glyphs[name.substr(1)][std::stoul((*it)[1], nullptr, 16)] =
                    static_cast<char32_t>(std::stoul((*it)[2], nullptr, 16));
            }
        }
        // Matches only this exact operator sequence with an unscaled, unrotated text matrix, for
        // example "BT /F1 12 Tf 1 0 0 1 72 700 Tm [<0003>] TJ". Text shown in another form stays
        // in content but gets no entry in drawn.
        static const std::regex kShow(
            "BT /(F\\d) ([-\\d.]+) Tf 1 0 0 1 ([-\\d.]+) ([-\\d.]+) Tm (?:([-\\d.]+) Tc )?"
            "\\[([^\\]]*)\\] TJ");
        for (auto it = std::sregex_iterator(p.content.begin(), p.content.end(), kShow);
             it != std::sregex_iterator(); ++it) {
            PdfDrawn d;
            d.font = (*it)[1];
            d.size = std::stod((*it)[2]);
            d.x = std::stod((*it)[3]);
            d.y = std::stod((*it)[4]);
            if ((*it)[5].matched) d.spacing = std::stod((*it)[5]);
            const std::string shown = (*it)[6];
            // Only the hex strings are picked out, so position adjustments between them in the TJ
            // array don't reach text.
            static const std::regex kHex("<([0-9A-F]*)>");
            for (auto h = std::sregex_iterator(shown.begin(), shown.end(), kHex);
                 h != std::sregex_iterator(); ++h) {
                const std::string hex = (*h)[1];
                // Four hex digits make one code: "00030004" gives codes 3 and 4. A code without a
                // map entry adds a zero character.
                for (size_t i = 0; i + 4 <= hex.size(); i += 4)
                    d.text.push_back(static_cast<char>(
                        glyphs[d.font][std::stoul(hex.substr(i, 4), nullptr, 16)]));
            }
            p.drawn.push_back(d);
        }
        pages.push_back(p);
    }
    return pages;
}

PdfStructure ReadPdfStructure(const std::string& bytes) {
    QPDF pdf;
    pdf.processMemoryFile("doc.pdf", bytes.data(), bytes.size());
    PdfStructure structure;
    QPDFObjectHandle root = pdf.getRoot();
    // The type is checked first, so a missing or non-boolean Marked reads as false.
    structure.marked = root.getKey("/MarkInfo").getKey("/Marked").isBool() &&
                       root.getKey("/MarkInfo").getKey("/Marked").getBoolValue();
    QPDFObjectHandle tree = root.getKey("/StructTreeRoot");
    // An untagged file still reports marked; the other fields keep their defaults.
    if (!tree.isDictionary()) return structure;
    std::map<QPDFObjGen, size_t> pageIndex;
    size_t n = 0;
    for (QPDFPageObjectHelper& page : QPDFPageDocumentHelper(pdf).getAllPages())
        pageIndex[page.getObjectHandle().getObjGen()] = n++;
    QPDFObjectHandle document = tree.getKey("/K").getArrayItem(0);
    structure.documentType = document.getKey("/S").getName().substr(1);
    std::map<QPDFObjGen, int> elementIndex;
    QPDFObjectHandle kids = document.getKey("/K");
    for (int i = 0; i < kids.getArrayNItems(); ++i) {
        QPDFObjectHandle element = kids.getArrayItem(i);
        // Each kid adds exactly one paragraph, so i is also its index in structure.paragraphs.
        elementIndex[element.getObjGen()] = i;
        PdfParagraph paragraph;
        paragraph.type = element.getKey("/S").getName().substr(1);
        QPDFObjectHandle pieces = element.getKey("/K");
        if (pieces.isInteger()) {
            // One piece: its MCID, on the element's page.
            paragraph.pieces.emplace_back(pageIndex[element.getKey("/Pg").getObjGen()],
                                          pieces.getIntValue());
        }
        // With several pieces, each is a dictionary naming its own page and MCID.
        for (int k = 0; pieces.isArray() && k < pieces.getArrayNItems(); ++k) {
            QPDFObjectHandle piece = pieces.getArrayItem(k);
            paragraph.pieces.emplace_back(pageIndex[piece.getKey("/Pg").getObjGen()],
                                          piece.getKey("/MCID").getIntValue());
        }
        structure.paragraphs.push_back(paragraph);
    }
    QPDFObjectHandle nums = tree.getKey("/ParentTree").getKey("/Nums");
    // Nums alternates keys and values, as in [0 [a b] 1 [c]], hence the step of two.
    for (int i = 0; i + 1 < nums.getArrayNItems(); i += 2) {
        const auto key = static_cast<size_t>(nums.getArrayItem(i).getIntValue());
        // Keys may skip or come in any order: key 2 first makes three rows, with 0 and 1 left
        // empty.
        if (structure.parentTree.size() <= key) structure.parentTree.resize(key + 1);
        QPDFObjectHandle marks = nums.getArrayItem(i + 1);
        for (int m = 0; m < marks.getArrayNItems(); ++m) {
            // The position m in the array is the MCID, so an entry that is no known element still
            // takes its place as -1.
            const auto found = elementIndex.find(marks.getArrayItem(m).getObjGen());
            structure.parentTree[key].push_back(found == elementIndex.end() ? -1 : found->second);
        }
    }
    return structure;
}

}  // namespace fft::formatstest
