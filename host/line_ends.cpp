/*
 * Decides what stands between two pieces of text where a line of the document ends: nothing, one
 * space or a newline. A newline is answered at once by LineEnd, while a space is only noted there
 * and then granted or dropped by the next Text call, so calls must come in document order.
 */
#include "line_ends.h"

namespace fft::host {
namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";     // U+00A0
constexpr std::string_view kFigureSpace = "\xE2\x80\x87";  // U+2007

}  // namespace

std::optional<LineEnds> ParseLineEnds(std::string_view name) {
    if (name == "join") return LineEnds::Join;
    if (name == "space") return LineEnds::Space;
    if (name == "newline") return LineEnds::Newline;
    return std::nullopt;
}

std::string_view LineEndsName(LineEnds mode) {
    switch (mode) {
        case LineEnds::Join: return "join";
        case LineEnds::Space: return "space";
        case LineEnds::Newline: return "newline";
    }
    return "space";
}

bool BeginsWithBlank(std::string_view text) {
    return text.starts_with(' ') || text.starts_with('\t') || text.starts_with(kNoBreakSpace) ||
           text.starts_with(kFigureSpace);
}

bool EndsWithBlank(std::string_view text) {
    return text.ends_with(' ') || text.ends_with('\t') || text.ends_with(kNoBreakSpace) ||
           text.ends_with(kFigureSpace);
}

LineEndRule::Break LineEndRule::LineEnd() {
    switch (mode_) {
        case LineEnds::Join: break;
        case LineEnds::Space:
            // Decided at the next text: a line end before a paragraph end
            // must leave no trailing space.
            if (written_ && !endsApart_) waiting_ = true;
            break;
        case LineEnds::Newline: {
            const bool hyphen = afterSyllable_;
            // Cleared so that a second line end with no text between gives a plain Newline.
            afterSyllable_ = false;
            return hyphen ? Break::HyphenNewline : Break::Newline;
        }
    }
    afterSyllable_ = false;
    return Break::None;
}

// Returns whether a space goes before text. In Space mode "ab", line end, "cd" gives true; "ab "
// or " cd" gives false, since a blank already parts them.
bool LineEndRule::Text(std::string_view text, bool hyphen) {
    const bool space = waiting_ && !BeginsWithBlank(text);
    waiting_ = false;
    written_ = true;
    endsApart_ = hyphen || EndsWithBlank(text);
    afterSyllable_ = false;
    return space;
}

// Marking the text as ending apart keeps Space mode from putting a blank inside the divided word.
void LineEndRule::SyllableHyphen() {
    endsApart_ = true;
    afterSyllable_ = true;
}

void LineEndRule::ParagraphEnd() {
    waiting_ = false;
    written_ = false;
    endsApart_ = false;
    afterSyllable_ = false;
}

}  // namespace fft::host
