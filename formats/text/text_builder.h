// The text of a document as the text format writes it (text_writer.h lists
// the rules), built for the formats that carry it (text, json). The
// builder writes the text through an Output of the writer's (raw bytes for
// text, escaped for json); a writer's inner loop appends a character
// itself where path() says: to its output, or into the paragraph the
// builder holds.
//
// Line ends in each LineEnds mode (layer/line_ends.h): join writes
// nothing, space a space before the next text when one is due, newline a
// line break. In auto mode the builder holds a paragraph's text until the
// paragraph ends, each line end in it as the newline a kept paragraph
// writes, marked with whether a space is due there, and counts its printed
// lines' columns (PrintedLines); at the end KeepsLines decides, and the
// paragraph is written as newline mode writes it (kept; a line end that
// nothing follows prints no empty line) or as space mode does (joined).
// Past kMaxHeldBytes it decides on what it holds and writes the rest of the
// paragraph as it comes, in that way.
//
// In space and auto mode an empty printed line (two line ends with only
// spaces and tabs between) ends the paragraph: its blanks are left out,
// and the paragraph's end is the one newline; blank lines after it write
// nothing. A page end right after a syllable hyphen falls inside a word:
// its form feed is written after the word's rest, before the space, tab,
// line end, page end or break that ends it.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "fftfilter.h"
#include "formats/encoding/codepage.h"
#include "formats/layer/document_writer.h"
#include "formats/layer/line_ends.h"
#include "formats/text/printed_lines.h"

namespace fft::formats {

// The UTF-8 text of special character code in text output; empty when it
// writes nothing (a line end is the rule's, not a text).
std::string_view SpecialText(uint32_t code, bool plain = false);

class TextBuilder {
   public:
    // Where the builder's text goes, in order.
    class Output {
       public:
        virtual void Write(std::string_view text) = 0;

       protected:
        ~Output() = default;
    };

    // The most text a paragraph holds in auto mode before it is decided.
    static constexpr size_t kMaxHeldBytes = size_t{1} << 20;

    // out must outlive the builder.
    TextBuilder(const CodePage& codePage, const WriterOptions& options, Output& out);

    // The text of SOEmitChar(ch) as a glyph, WriterOptions::plain applied;
    // its size is 0 when the byte writes nothing.
    const Glyph& GlyphOf(uint8_t b) const { return glyphs_[b]; }

    // ---- The writers' inner loop ------------------------------------------
    // Where the inner loop may put a character's text as it is, when no
    // line end, syllable hyphen, blank line or page end waits for the next
    // text: into the writer's output, or (auto mode) into the paragraph the
    // builder holds (HoldFitting). Slow: into neither; Char takes it.
    enum class Path : uint8_t { Held, Out, Slow };
    Path path() const { return path_; }
    bool Settled() const { return path_ != Path::Slow; }
    // True while a paragraph's text is held (auto mode).
    bool Holding() const { return holding_; }
    // Whether HoldFitting may copy glyph's whole slot now.
    bool HoldsRoomFor(const Glyph& /*glyph*/) const noexcept {
        return heldSize_ + sizeof(Glyph) <= quickEnd_;
    }
    void HoldFitting(const Glyph& glyph) noexcept {
        // The whole slot is copied (the bytes past its size are scratch the
        // next text covers), its size read first: the copy may alias it.
        const size_t size = glyph.size;
        std::memcpy(held_.get() + heldSize_, &glyph, sizeof glyph);
        heldSize_ += size;
    }
    // What a character appended where Settled() leaves to record: the
    // line-end rule keeps its text (which must outlive the next call, as
    // the writers' glyph tables do), and the output does not end in a
    // newline.
    void Keep(const Glyph& glyph) { lineEnds_.Keep(glyph); }
    void AppendedCharacter() { ending_ = Ending::Other; }
    // Keep for several characters appended at once, text their
    // concatenation, where Settled().
    void KeepEndOf(std::string_view text) { lineEnds_.KeepEndOf(text); }
    // Holds text (several characters' glyphs) where Settled() and
    // Holding(), as HoldFitting does one.
    void Hold(std::string_view text);

    // ---- Everything else --------------------------------------------------
    // A character whose glyph is not empty, where the inner loop did not
    // take it.
    void Char(const Glyph& glyph);
    void Special(uint32_t code);
    void Break(uint32_t kind);
    // The indents and tab stops in force, for the columns of auto mode.
    void Property(uint32_t code, uint32_t x, uint32_t z);
    void TabStopAdded(const TabStopRecord& stop) { lines_.TabStopAdded(stop); }
    // What ends a paragraph writes after it: nothing (the writer finishes
    // with no document end, or a kept paragraph's newline came first), a
    // newline (a paragraph end), or a newline unless the output is empty or
    // ends in one (the document's end).
    enum class End : uint8_t { Nothing, Newline, FinalNewline };
    // Ends the text: what is held or waits is written, then end's text.
    void Finish(End end = End::Nothing);

   private:
    // Sets path_ and quickEnd_ from the state; every call but the inner
    // loop's ends with it.
    void Refresh() {
        path_ = !lineEnds_.Settled() || waiting_ != 0 ? Path::Slow
                : holding_                            ? Path::Held
                                                      : Path::Out;
        quickEnd_ = holding_ ? std::min(heldCapacity_, kMaxHeldBytes) : 0;
    }
    // Appends text to the held paragraph (past the bound, decides it).
    void Append(std::string_view text);
    // Bits of waiting_, besides the line-end rule's.
    static constexpr uint8_t kAfterLineEnd = 1;   // only blanks since a line end
    static constexpr uint8_t kFormFeedDue = 2;    // a page end waits for its word's end
    static constexpr uint8_t kAfterSyllable = 4;  // the last call was a syllable hyphen
    // Nothing of the paragraph shown yet (its first character is looked at).
    static constexpr uint8_t kNoTextYet = 8;

    std::string_view HeldView() const { return {held_.get(), heldSize_}; }
    void SpecialUnrefreshed(uint32_t code);
    // Text of the paragraph: held, or written.
    void Put(std::string_view text);
    // Text through the line-end rule: the space due before it first.
    void Visible(std::string_view text, bool hyphen);
    // A character, special 1, 6 or 7: what waits for it first.
    void Shown(std::string_view text, bool hyphen, bool tab);
    void LineEnd();
    // A line end of the held paragraph, which has a syllable hyphen right
    // before it or not; an empty line's there.
    void HeldLineEnd(bool syllable);
    void HeldBlankLine();
    void PageEnd();
    // A page end's form feed, written where it stands.
    void FormFeed();
    // Writes the form feeds of page ends that waited for a word's end.
    void WordEnded();
    // Writes the blanks held after a line end, which turned out not to be a
    // blank line.
    void PutBlanksHeld();
    // The line end before an empty printed line ends the paragraph.
    void BlankLine();
    // Writes what is held, kept or joined as KeepsLines says over its lines
    // (open: with the line in hand), and goes on without holding.
    void Decide(bool open);
    // Writes what the paragraph holds, the line in hand one of its lines
    // when open, then end's text, and starts the next.
    void EndParagraph(bool open, End end);
    void MakeRoom(size_t more);

    GlyphTable glyphs_;  // the code page's, WriterOptions::plain applied
    const bool plain_;
    const LineEnds mode_;
    const bool blankLinesEnd_;  // space and auto
    LineEndRule lineEnds_;
    Output& out_;
    uint8_t waiting_ = kNoTextYet;
    Path path_ = Path::Slow;
    uint32_t formFeedsDue_ = 0;
    // The last call was a line end that wrote nothing right after a
    // syllable hyphen (space mode, or a joined paragraph past the bound).
    bool syllableLineEnd_ = false;
    std::string blanks_;  // blanks after a line end, not yet written (space, and auto past the bound)

    // The paragraph in hand, in auto mode.
    bool holding_;
    // Past the bound, the paragraph goes on as it was decided: kept (a line
    // end is a newline at once) or joined.
    bool keptGoingOn_ = false;
    std::unique_ptr<char[]> held_;
    size_t heldSize_ = 0;
    size_t heldCapacity_ = 0;
    size_t quickEnd_ = 0;  // HoldFitting's room: heldSize_ + sizeof(Glyph) <= quickEnd_
    // A line end of the held text, held as a kept paragraph writes it
    // ("\n", or "-\n" after a syllable hyphen): joined, it is a space when
    // one is due there, else nothing.
    struct LineMark {
        size_t offset;
        uint8_t size;
        bool spaceDue;
    };
    std::vector<LineMark> marks_;
    // What the rule would know of the held text: form feeds before any of
    // the paragraph's text (it has text when it holds more), where the text
    // since the last page end starts, where the last required hyphen ends,
    // and whether the line in hand follows a line end (for blank lines).
    size_t leadingFormFeeds_ = 0;
    size_t pageOffset_ = 0;
    size_t hyphenEnd_ = SIZE_MAX;
    bool lineAfterLineEnd_ = false;
    PrintedLines lines_;

    // How the output ends, for the final-newline rule.
    enum class Ending : uint8_t { Empty, Newline, Other };
    Ending ending_ = Ending::Empty;
};

}  // namespace fft::formats
