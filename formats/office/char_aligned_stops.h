// Where docx puts a stop aligned on a character other than '.'.
//
// WordprocessingML's decimal stop aligns on the reader's decimal separator
// and cannot name a character, so a stop on ',' would align German amounts
// (1.234,50) on their '.' in an English reader. Such a stop is written as a
// right stop instead, placed so that the character starts where the stop
// stands: right of it by the width of the character and the text after it
// up to the next tab or line end. That text is measured as the paragraph
// arrives, in the one monospace family, whose letters advance 0.6 em at
// the run's size (144 twips at 12 pt, one column). A cell without the
// character ends at the stop (no shift), as it does on a decimal stop.
//
// A paragraph has one list of stops, so each stop gets one shift: the one
// most of its cells need (the first such when they tie), since a table's
// rows are usually paragraphs of their own, each measured alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/layer/document_listener.h"

namespace fft::formats {

class CharAlignedStops {
   public:
    // Whether a stop is one of these (aligned on a character, not '.').
    static bool Needs(const TabStop& stop) {
        return stop.kind == TabStop::Kind::Decimal && stop.alignChar != 0 && stop.alignChar != U'.';
    }

    // Starts a paragraph with these stops; false (nothing to measure) when
    // none of them needs it.
    bool Begin(std::span<const TabStop> stops);
    bool measuring() const { return !stops_.empty(); }

    // A tab: ends the cell before it and starts one when it lands on a
    // stop measured here.
    void Tab(const TabTarget& target);
    // Text of a run whose letters are halfPoints high.
    void Text(std::string_view utf8, uint32_t halfPoints);
    // A line end, a page end or the paragraph's end.
    void EndCell();
    // Stops measuring (the paragraph was too long to hold), the open cell
    // left unmeasured.
    void Stop() {
        stops_.clear();
        cell_ = nullptr;
    }

    // How far right of its position the stop is written, in twips; empty
    // when no cell of the paragraph reached it.
    std::optional<int32_t> Shift(const TabStop& stop) const;

   private:
    // The widths a stop's cells asked for, with how often, first seen first.
    static constexpr size_t kMaxWidths = 8;
    struct Measured {
        int32_t position = 0;
        char32_t alignChar = 0;
        std::string encoded;  // alignChar in UTF-8
        std::vector<std::pair<int64_t, uint32_t>> widths;
    };
    std::vector<Measured> stops_;
    Measured* cell_ = nullptr;  // the stop the open cell stands on
    bool found_ = false;        // the open cell has shown the character
    int64_t width_ = 0;         // twips from the character on
};

}  // namespace fft::formats
