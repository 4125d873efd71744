#include "formats/text/printed_lines.h"

#include "formats/encoding/text_scan.h"

namespace fft::formats {

bool OnlyBlanks(std::string_view text) {
    while (!text.empty()) {
        if (text[0] == ' ' || text[0] == '\t') {
            text.remove_prefix(1);
        } else if (text.starts_with("\xC2\xA0")) {  // U+00A0
            text.remove_prefix(2);
        } else if (text.starts_with("\xE2\x80\x87")) {  // U+2007
            text.remove_prefix(3);
        } else {
            return false;
        }
    }
    return true;
}

void PrintedLines::Property(uint32_t code, uint32_t x, uint32_t z, std::string_view held) {
    switch (code) {
        case FFT_PROP_INDENTS:
            // Twips as signed 32-bit words.
            leftIndent_ = static_cast<int32_t>(x);
            firstLineIndent_ = static_cast<int32_t>(z);
            if (LineEmpty(held)) base_ = StartColumn();
            break;
        case FFT_PROP_TABS_BEGIN:
            building_.clear();
            buildingList_ = true;
            break;
        case FFT_PROP_TABS_END:
            if (!buildingList_) break;
            buildingList_ = false;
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
    tabbed_ = startsWithTab_ = tabAfterText_ = false;
}

int64_t PrintedLines::StartColumn() const {
    return (firstLine_ ? firstLineIndent_ : leftIndent_) / kTwipsPerColumn;
}

int64_t PrintedLines::ColumnAt(std::string_view held) const {
    const char* const from = held.data() + baseOffset_;
    const char* const end = held.data() + held.size();
    // One column a character: the bytes that start one.
    return base_ + static_cast<int64_t>(static_cast<size_t>(end - from) -
                                        scan::ContinuationBytes(from, end));
}

void PrintedLines::Tab(std::string_view held) {
    const int64_t column = ColumnAt(held);
    if (!tabbed_ && held.size() == lineStart_) startsWithTab_ = true;
    if (!tabAfterText_) tabAfterText_ = !OnlyBlanks(held.substr(lineStart_));
    tabbed_ = true;
    int64_t target = column - column % 5 + 5;
    for (const int32_t position : stops_) {
        if (position > column * kTwipsPerColumn) {
            target = position / kTwipsPerColumn;
            break;
        }
    }
    // The tab's own "\t" follows in the held text.
    base_ = target;
    baseOffset_ = held.size() + 1;
}

void PrintedLines::LineEnd(std::string_view held, size_t next) {
    LineShape shape;
    shape.end = ColumnAt(held);
    shape.startsWithBlank = startsWithTab_ || BeginsWithBlank(held.substr(lineStart_));
    shape.tabAfterText = tabAfterText_;
    shapes_.push_back(shape);
    firstLine_ = false;
    lineStart_ = baseOffset_ = next;
    base_ = StartColumn();
    tabbed_ = startsWithTab_ = tabAfterText_ = false;
}

void PrintedLines::PageEnd(std::string_view held) {
    if (!LineEmpty(held)) return LineEnd(held, held.size() + 1);
    lineStart_ = baseOffset_ = held.size() + 1;
}

std::span<const LineShape> PrintedLines::Shapes(std::string_view held, bool open) {
    if (!open) return shapes_;
    LineEnd(held, held.size());
    return shapes_;
}

}  // namespace fft::formats
