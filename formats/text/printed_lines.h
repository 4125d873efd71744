// The printed lines of a paragraph held as text, for the auto mode's rule
// (KeepsLines in layer/line_ends.h): each line's end column, whether it
// starts with a space or a tab and whether it holds a tab after ink (a
// character other than a space), and the widest line of the document's
// paragraphs before. A line that shows nothing is none of them.
//
// Columns are counted as the document layer counts them: one for each
// character shown, a tab to its target (the first stop in force whose
// position is past the column x 144 twips, else the next multiple of 5),
// the paragraph's first line starting at the first-line indent's column
// and every other line at the left indent's, each the indent in force when
// the line's first content comes. Characters are counted from the held
// text when a line needs its column, so appending text costs nothing here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

#include "fftfilter.h"
#include "formats/layer/line_ends.h"

namespace fft::formats {

// Whether text holds ink: anything but spaces and tabs.
bool HasInk(std::string_view text);

class PrintedLines {
   public:
    static constexpr int64_t kTwipsPerColumn = 144;
    // The most tab stops kept from one list (the module gives at most 40).
    static constexpr size_t kMaxTabStops = 64;

    // The state in force: indents (property 13) and tab-stop lists
    // (properties 21 and 23 around SOAddTabStop). held is the paragraph's
    // held text, where a line that has no content yet starts again at the
    // new indent.
    void Property(uint32_t code, uint32_t x, uint32_t z, std::string_view held);
    void TabStopAdded(const TabStopRecord& stop);

    // A new paragraph, its first line starting at the start of the held
    // text.
    void StartParagraph();
    // A tab at the end of held: the number of columns it spans.
    void Tab(std::string_view held);
    // The line in hand ends at the end of held, and the next one starts at
    // next (after a page end's form feed, past the end).
    void LineEnd(std::string_view held, size_t next);
    // A page end at the end of held ends the line in hand; the next starts
    // after its form feed (formFeed bytes: 1, or 0 when the form feed waits
    // for the end of the word it split, and is then counted in that line).
    void PageEnd(std::string_view held, size_t formFeed);
    // The line in hand starts at offset of the held text after all (the line
    // end before it taken back: a page end ends that line).
    void Resume(size_t offset) { lineStart_ = baseOffset_ = offset; }
    // Whether KeepsLines keeps the paragraph: its lines ended so far, and
    // with open the one in hand, which this ends at the end of held; against
    // the widest line of the paragraphs before, which then counts its lines.
    bool Keeps(std::string_view held, bool open);
    // Where the line in hand starts in the held text.
    size_t lineStart() const { return lineStart_; }

   private:
    int64_t ColumnAt(std::string_view held) const;
    int64_t StartColumn() const;
    bool LineEmpty(std::string_view held) const { return held.size() == lineStart_ && !tabbed_; }

    int32_t leftIndent_ = 0;
    int32_t firstLineIndent_ = 0;
    std::vector<int32_t> stops_;     // positions of the stops in force, in order
    std::vector<int32_t> building_;  // a list between properties 21 and 23
    bool buildingList_ = false;

    std::vector<LineShape> shapes_;  // the paragraph's lines ended
    int64_t widest_ = 0;             // the widest line of the paragraphs decided before
    bool firstLine_ = true;
    size_t lineStart_ = 0;
    // The column at base_'s offset of the held text: the line's start, or
    // just after its last tab.
    int64_t base_ = 0;
    size_t baseOffset_ = 0;
    bool tabbed_ = false;  // the line holds a tab
    bool tabAfterText_ = false;
};

}  // namespace fft::formats
