// What the docx and odt writers share: the package they write into, the
// page ends of the document layer (a page end between paragraphs breaks
// the page before the next paragraph, and a page without a paragraph gets
// an empty one that does; a page end inside a paragraph is each writer's
// own BreakPageInParagraph), and the pieces of XML both build the same
// way: a part's declaration and root element, a part kept in memory, the
// tab stops in the order readers take them, the tabs that reach a stop,
// and whether a run needs properties.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/layer/document_listener.h"
#include "formats/office/office_package.h"
#include "formats/office/xml_writer.h"
#include "formats/output/output_stream.h"

namespace fft::formats {

class OfficeWriter : public DocumentListener {
   public:
    void PageBreak(uint32_t number) final;

   protected:
    // out must outlive the writer; the package is written into it as the
    // document is read.
    explicit OfficeWriter(OutputStream& out) : out_(out), package_(out) {}

    // For StartParagraph, before anything else: notes the paragraph and
    // answers whether it starts a page.
    bool ParagraphStartsPage();
    // For EndParagraph: page ends are between paragraphs again.
    void ParagraphEnds() { paragraphOpen_ = false; }
    // A page end inside the open paragraph, which goes on on the new page.
    virtual void BreakPageInParagraph() = 0;
    // A paragraph of the default style and nothing in it.
    void EmptyParagraph() {
        StartParagraph(ParagraphStyle{});
        EndParagraph();
    }
    // At the body's end: a reader shows a page only for a body with a
    // paragraph.
    void EnsureParagraph() {
        if (!anyParagraph_) EmptyParagraph();
    }

    OutputStream& out_;
    OfficePackage package_;

   private:
    bool paragraphOpen_ = false;
    bool pageBreakDue_ = false;  // the next paragraph starts a page
    bool pageHasParagraph_ = false;
    bool anyParagraph_ = false;
};

using XmlAttributes = std::initializer_list<std::pair<std::string_view, std::string_view>>;

// Starts a part: the XML declaration and the root element with attributes
// (its namespaces), left open.
void StartPart(XmlWriter& x, std::string_view root, XmlAttributes attributes);
// Ends a part kept in memory and gives its bytes.
std::string PartBytes(XmlWriter& x);

// The paragraph's tab stops by position, as readers take them (stops at
// one position in the document's order), without a stop the layer added
// for an alignment gap where a left one stands.
std::vector<TabStop> StopsByPosition(const ParagraphStyle& style);
// The alignment of a stop, named as both formats name it but the decimal
// one.
std::string_view TabAlignment(TabStop::Kind kind, std::string_view decimal);
// How many tabs take a reader, which moves each tab to the next stop, to
// the target: one, but for an alignment gap, whose stop may lie past other
// stops of the paragraph (stops: all of them), one more for each stop
// position it passes.
size_t TabsToReach(std::span<const TabStop> stops, const TabTarget& target);
// Whether a run has any property the formats write (the font id maps to
// the one family, so it has none of its own).
bool HasRunProperties(const RunStyle& style);

}  // namespace fft::formats
