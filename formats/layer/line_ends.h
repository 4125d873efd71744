// What the text-carrying formats (text, json, html) make of a line end, the
// module's special character FFT_SPECIAL_LINE_END: a line break inside a
// paragraph, reported only when the host sets FFT_OPTION_LINE_ENDS.
//
//   join      the option is left unset, so no line end is reported and the
//             words on either side of one run together
//   space     a line end separates words as a space does: one space is
//             written before the next text of the same paragraph, unless
//             the text before the line end ends in a blank (space, tab,
//             U+00A0, U+2007) or a hyphen (specials 3 and 7: a word broken
//             at the end of a line is joined again), the text after it
//             begins with a blank, or nothing was written since the last
//             paragraph or page end. A line end followed only by a
//             paragraph end, a page end or the end of the document writes
//             nothing, so no line gains a trailing space.
//   newline   every line end is a line break of its own, so the lines stay
//             as they were printed; a syllable hyphen (special 3) directly
//             before it is shown as "-"
//   auto      each paragraph is decided on its own (KeepsLines below): kept
//             line by line as in newline, or joined as in space
//
// In space and auto an empty printed line (two line ends with nothing but
// blanks between them) ends the paragraph, so documents whose formatter
// separated paragraphs by blank lines keep their paragraphs.
//
// LineEndRule holds the little state this takes; each writer tells it what
// it writes and asks it what a line end and the next text need.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

#include "fftfilter.h"
#include "formats/encoding/codepage.h"

namespace fft::formats {

enum class LineEnds { Join, Space, Newline, Auto };

// "join", "space", "newline" or "auto".
std::optional<LineEnds> ParseLineEnds(std::string_view name);
std::string_view LineEndsName(LineEnds mode);

// Whether the UTF-8 text begins / ends with a blank: a space, a tab,
// U+00A0 or U+2007. Called for every character written, so the common
// case is one comparison.
bool BeginsWithBlank(std::string_view text);
inline bool EndsWithBlank(std::string_view text) {
    if (text.empty()) return false;
    const char last = text.back();
    if (last == ' ' || last == '\t') return true;
    if (last != '\xA0' && last != '\x87') return false;
    return text.ends_with("\xC2\xA0") || text.ends_with("\xE2\x80\x87");  // U+00A0, U+2007
}

// What the auto mode looks at in one printed line of a paragraph.
struct LineShape {
    int64_t end = 0;               // the column after its last character shown
    bool startsWithBlank = false;  // its first content is a space or a tab
    bool tabAfterText = false;     // it holds a tab after text
};

// The auto mode's rule. A paragraph of two or more printed lines is kept
// line by line when any of its lines after the first begins with a blank
// (an indented listing or a column of figures), when any line holds a tab
// after text (a table, a form), or when most of its lines before the last
// end well short of a full line, before three quarters of it (an address
// block, a list of short items, a listing); otherwise it is wrapped prose,
// whose lines the formatter filled, and is joined. A full line is the
// longest of the paragraph's lines, of widest (the widest printed line of
// the document before it, 0 when none is known) and of kShortestFullLine
// columns, so that an address block at the top of a letter, whose lines
// are all short, is kept too.
inline constexpr int64_t kShortestFullLine = 50;
bool KeepsLines(std::span<const LineShape> lines, int64_t widest = 0);

class LineEndRule {
   public:
    explicit LineEndRule(LineEnds mode) : mode_(mode) {}

    LineEnds mode() const { return mode_; }

    // What a line end writes where it stands.
    enum class Break {
        None,           // nothing (join, space)
        Newline,        // a line break
        HyphenNewline,  // "-" and a line break: a syllable hyphen came just before
    };
    Break LineEnd();

    // The writer is about to write text (UTF-8, not empty) in the
    // paragraph; hyphen says it is a required hyphen (special 7). Returns
    // true when one space must be written before it for a line end. The
    // text is kept by view until the next call, so it must be the code
    // page's or a constant (the writers' texts are).
    bool Text(std::string_view text, bool hyphen = false) {
        const bool waiting = (unsettled_ & kWaiting) != 0;
        unsettled_ = 0;
        if (mode_ != LineEnds::Space && mode_ != LineEnds::Auto) return false;  // only these look
        // A line end asks only whether the text ends apart, so that is all
        // that is kept of it.
        last_ = text.empty() ? nullptr : hyphen || EndsWithBlank(text) ? &kEndsApart : &kEndsJoined;
        return waiting && !BeginsWithBlank(text);
    }
    // Text(text) for the writers' inner loop, split in two: when Settled()
    // (no line end waits for text and no syllable hyphen came last) Text
    // answers false and only keeps the text, which Keep does with the
    // glyph's address in one store; the text kept is read in space mode
    // alone, so keeping it always is the same. The glyph must outlive the
    // next call (the writers' glyph tables do).
    bool Settled() const { return unsettled_ == 0; }
    void Keep(const Glyph& glyph) { last_ = &glyph; }
    // Keep for text of several characters kept at once where Settled():
    // what a line end asks of the last of them is asked of the text's end.
    void KeepEndOf(std::string_view text) {
        if (!text.empty()) last_ = EndsWithBlank(text) ? &kEndsApart : &kEndsJoined;
    }
    // A syllable hyphen (special 3), which writes no text of its own.
    void SyllableHyphen();
    // A paragraph end, a page end or the end of the document: a line end
    // still waiting for text writes nothing.
    void ParagraphEnd();

   private:
    // What stands in for a kept text that ends apart (in a blank, or a
    // required or syllable hyphen comes after it) and for one that does not.
    static constexpr Glyph kEndsApart{{' '}, 1};
    static constexpr Glyph kEndsJoined{{'x'}, 1};
    // The flags of unsettled_, one byte so that Settled() is one test.
    static constexpr uint8_t kWaiting = 1;        // a line end wants a space before the next text
    static constexpr uint8_t kAfterSyllable = 2;  // the last call was a syllable hyphen

    LineEnds mode_;
    uint8_t unsettled_ = 0;
    // The last text since the paragraph or page end, null when none: a
    // glyph of a writer's table, or kEndsApart or kEndsJoined.
    const Glyph* last_ = nullptr;
};

}  // namespace fft::formats
