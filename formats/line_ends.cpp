/*
 * Maps the names of three line-end modes to values and back, and decides what a line end writes.
 * In newline mode LineEnd returns a break at once, while in space mode it only notes that a space
 * may be due. SyllableHyphen affects both outcomes, and ParagraphEnd resets the state they rest
 * on.
 */
#include "formats/line_ends.h"

namespace fft::formats {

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
    return text.starts_with(' ') || text.starts_with('\t') ||
           text.starts_with("\xC2\xA0") ||    // U+00A0
           text.starts_with("\xE2\x80\x87");  // U+2007
}

LineEndRule::Break LineEndRule::LineEnd() {
    switch (mode_) {
        case LineEnds::Join: break;
        case LineEnds::Space:
            // Decided at the next text: a line end before a paragraph end
            // must leave no trailing space.
            if (!last_.empty() && !lastHyphen_ && !EndsWithBlank(last_)) waiting_ = true;
            break;
        case LineEnds::Newline: {
            const bool hyphen = afterSyllable_;
            // One hyphen serves one break: a second line end straight after it gets
            // Break::Newline.
            afterSyllable_ = false;
            return hyphen ? Break::HyphenNewline : Break::Newline;
        }
    }
    afterSyllable_ = false;
    return Break::None;
}

// A line end clears afterSyllable_ but leaves lastHyphen_ set, so in space mode a repeated line
// end after the hyphen still asks for no space.
void LineEndRule::SyllableHyphen() {
    lastHyphen_ = true;
    afterSyllable_ = true;
}

void LineEndRule::ParagraphEnd() {
    waiting_ = false;
    last_ = {};
    lastHyphen_ = false;
    afterSyllable_ = false;
}

}  // namespace fft::formats
