/*
 * Measures the printed lines of a paragraph from its held text and passes their shapes to
 * KeepsLines for the verdict. Columns are counted from a base that is set anew at each line start
 * and tab, so only the text since then is scanned. Offsets point into the held text, which the
 * caller has to extend as each call expects.
 */
#include "formats/text/printed_lines.h"

#include <algorithm>

#include "formats/encoding/text_scan.h"

namespace fft::formats {

bool HasInk(std::string_view text) {
    for (const char c : text) {
        if (c != ' ' && c != '\t') return true;
    }
    return false;
}

void PrintedLines::Property(uint32_t code, uint32_t x, uint32_t z, std::string_view held) {
    switch (code) {
        case FFT_PROP_INDENTS:
            // Twips as signed 32-bit words.
            leftIndent_ = static_cast<int32_t>(x);
            firstLineIndent_ = static_cast<int32_t>(z);
            // New indents move a line only while it is empty; otherwise they count from the next
            // line start.
            if (LineEmpty(held)) base_ = StartColumn();
            break;
        case FFT_PROP_TABS_BEGIN:
            building_.clear();
            buildingList_ = true;
            break;
        case FFT_PROP_TABS_END:
            if (!buildingList_) break;
            buildingList_ = false;
            // The new list replaces the old one only when complete, so the former stops hold until
            // then.
            stops_.swap(building_);
            break;
        default: break;
    }
}

void PrintedLines::TabStopAdded(const TabStopRecord& stop) {
    std::vector<int32_t>& list = buildingList_ ? building_ : stops_;
    if (list.size() < kMaxTabStops) list.push_back(stop.position);
}

void PrintedLines::StartParagraph() {
    shapes_.clear();
    firstLine_ = true;
    lineStart_ = baseOffset_ = 0;
    base_ = StartColumn();
    tabbed_ = tabAfterText_ = false;
}

int64_t PrintedLines::StartColumn() const {
    return (firstLine_ ? firstLineIndent_ : leftIndent_) / kTwipsPerColumn;
}

// A two-byte character adds one column, as its continuation byte is subtracted.
int64_t PrintedLines::ColumnAt(std::string_view held) const {
    const char* const from = held.data() + baseOffset_;
    const char* const end = held.data() + held.size();
    // One column a character: the bytes that start one.
    return base_ + static_cast<int64_t>(static_cast<size_t>(end - from) -
                                        scan::ContinuationBytes(from, end));
}

void PrintedLines::Tab(std::string_view held) {
    const int64_t column = ColumnAt(held);
    if (!tabAfterText_) tabAfterText_ = HasInk(held.substr(lineStart_));
    tabbed_ = true;
    // Without a later stop the tab goes to the next multiple of five: column 7 goes to 10, and 10
    // to 15. The loop takes the first stop past the column, so it relies on stops in ascending
    // order.
    int64_t target = column - column % 5 + 5;
    for (const int32_t position : stops_) {
        if (position > column * kTwipsPerColumn) {
            target = position / kTwipsPerColumn;
            break;
        }
    }
    // The tab's own "\t" follows in the held text.
    base_ = target;
    // This lies one past the held text, so the tab character has to be appended before the column
    // is asked for again.
    baseOffset_ = held.size() + 1;
}

void PrintedLines::LineEnd(std::string_view held, size_t next) {
    // A line that shows nothing is no printed line of the rule's.
    if (!LineEmpty(held)) {
        LineShape shape;
        shape.end = ColumnAt(held);
        shape.startsWithBlank = held[lineStart_] == ' ' || held[lineStart_] == '\t';
        shape.tabAfterText = tabAfterText_;
        shapes_.push_back(shape);
    }
    firstLine_ = false;
    lineStart_ = baseOffset_ = next;
    base_ = StartColumn();
    tabbed_ = tabAfterText_ = false;
}

void PrintedLines::PageEnd(std::string_view held, size_t formFeed) {
    // The next line starts after the formFeed bytes that are still to follow the held text.
    LineEnd(held, held.size() + formFeed);
}

bool PrintedLines::Keeps(std::string_view held, bool open) {
    if (open) LineEnd(held, held.size());
    // The paragraph is judged before its own lines raise widest_, which then carries over to later
    // paragraphs.
    const bool kept = KeepsLines(shapes_, widest_);
    for (const LineShape& line : shapes_) widest_ = std::max(widest_, line.end);
    return kept;
}

}  // namespace fft::formats
