#include "formats/office/office_writer.h"

#include <algorithm>
#include <utility>

namespace fft::formats {

void OfficeWriter::PageBreak(uint32_t /*number*/) {
    if (paragraphOpen_) {
        BreakPageInParagraph();
        return;
    }
    // A page that ends before any paragraph began on it: an empty page,
    // which an empty paragraph shows.
    if (!pageHasParagraph_ && pageBreakDue_) EmptyParagraph();
    pageBreakDue_ = true;
    pageHasParagraph_ = false;
}

bool OfficeWriter::ParagraphStartsPage() {
    paragraphOpen_ = pageHasParagraph_ = anyParagraph_ = true;
    return std::exchange(pageBreakDue_, false);
}

void StartPart(XmlWriter& x, std::string_view root, XmlAttributes attributes) {
    x.Declaration();
    x.Start(root);
    for (const auto& [name, value] : attributes) x.Attribute(name, value);
}

std::string PartBytes(XmlWriter& x) {
    x.Finish();
    return x.Take();
}

std::vector<TabStop> StopsByPosition(const ParagraphStyle& style) {
    std::vector<TabStop> stops(style.tabStops.begin(), style.tabStops.end());
    std::stable_sort(stops.begin(), stops.end(),
                     [](const TabStop& a, const TabStop& b) { return a.position < b.position; });
    // A gap's stop where the document has a left one already: a tab lands
    // there all the same. (Where the document's aligns otherwise, both are
    // written and the reader chooses.)
    const auto kept =
        std::unique(stops.begin(), stops.end(), [](const TabStop& a, const TabStop& b) {
            return b.fromBlanks && a.position == b.position && a.kind == TabStop::Kind::Left;
        });
    stops.erase(kept, stops.end());
    return stops;
}

std::string_view TabAlignment(TabStop::Kind kind, std::string_view decimal) {
    switch (kind) {
        case TabStop::Kind::Left: return "left";
        case TabStop::Kind::Right: return "right";
        case TabStop::Kind::Centre: return "center";
        case TabStop::Kind::Decimal: return decimal;
    }
    return "left";
}

size_t TabsToReach(std::span<const TabStop> stops, const TabTarget& target) {
    if (target.blanks == 0 || target.stop == nullptr) return 1;
    size_t tabs = 1;
    for (size_t i = 0; i < stops.size(); ++i) {
        const int32_t at = stops[i].position;
        if (at <= target.from || at >= target.position) continue;
        // Each position once: stops may share one.
        bool seen = false;
        for (size_t j = 0; j < i && !seen; ++j) seen = stops[j].position == at;
        if (!seen) ++tabs;
    }
    return tabs;
}

bool HasRunProperties(const RunStyle& style) {
    return style.bold || style.underline || style.strike || style.superscript || style.subscript ||
           style.fontHeight.has_value();
}

}  // namespace fft::formats
