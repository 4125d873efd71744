// The odt format: an OpenDocument text document (a zip package) built from
// the document layer's structure.
//
// The mapping is that of docx_writer.h, in OpenDocument terms: paragraphs
// and spans take styles of their own (alignment, indents, line height at
// least the document's, tab stops with their kind, alignment character and
// leader; bold, underline, line-through, super- and subscript, font size);
// a page end between paragraphs breaks the page before the next one, and
// one inside a paragraph ends it there and goes on in a paragraph that
// starts the page, with a style derived from its own (no first-line
// indent, no space above: it reads as one); a justified paragraph whose
// lines are kept is written left-aligned, so no line is stretched before
// its line break; tabs, line breaks
// and runs of spaces are text:tab, text:line-break and text:s, the syllable
// hyphen U+00AD. Fonts are the one monospace family Liberation Mono; the
// page is US Letter with an 8-inch text width. Tab stop positions are
// written from the paragraph's left indent, as OpenDocument measures them.
//
// The paragraph and span styles are common styles in styles.xml, which the
// package takes after content.xml: content.xml is deflated into the package
// as the body is written, and OpenDocument would want automatic styles in it
// before the body, when none of them is known yet. The styles are collected
// as the body first uses them (each distinct style declared once; the table
// that finds repeats is capped at kMaxRememberedStyles, after which a new
// style is declared again for each use), in memory up to kMaxHeldStyles
// bytes of XML and past that in a temporary file, which only a document of
// thousands of distinct styles needs. The body itself is never held.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "formats/office/office_package.h"
#include "formats/office/office_writer.h"
#include "formats/output/output_stream.h"
#include "formats/output/spool_file.h"

namespace fft::formats {

class OdtWriter : public OfficeWriter {
   public:
    // Distinct paragraph or span styles remembered, each.
    static constexpr size_t kMaxRememberedStyles = 1024;
    // The most XML of the styles held in memory until styles.xml is written.
    static constexpr size_t kMaxHeldStyles = 1024 * 1024;

    // out must outlive the writer.
    explicit OdtWriter(OutputStream& out) : OfficeWriter(out) {}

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

    // Which of a paragraph's styles: its own, or that of its continuation
    // on the next page after a page end inside it.
    enum class Part : uint8_t { Whole, Continuation };

   private:
    struct StyleTable {
        std::map<std::string, std::string> names;  // key -> style name
        size_t count = 0;                          // styles declared
    };
    // The name of the style with key (declaring it when new: write(name)).
    template <class Declare>
    std::string StyleName(StyleTable& table, char prefix, std::string key, Declare declare);
    void BreakPageInParagraph() override;
    // text:p with the style of paragraph_'s part.
    void OpenParagraph(bool pageBreak, Part part);
    void Spaces();
    // An element of its own (a tab, a line break), after which a space
    // would be lost.
    void Mark(std::string_view element);

    XmlWriter* body_ = nullptr;  // content.xml, the package's open part
    // The styles the body uses, for styles.xml.
    SpoolFile heldStyles_{kMaxHeldStyles};
    XmlWriter styles_{&heldStyles_};
    StyleTable paragraphStyles_;
    StyleTable textStyles_;
    bool spanOpen_ = false;
    std::string spanName_;  // the open span's style
    // The open paragraph's style, its stops copied.
    ParagraphStyle paragraph_;
    std::vector<TabStop> paragraphStops_;
    // Spaces: OpenDocument collapses a run of them, and drops one at the
    // start of a paragraph or after a tab or line break, so those are
    // written as text:s.
    bool collapses_ = true;  // a space here would be lost
    size_t pendingSpaces_ = 0;
};

}  // namespace fft::formats
