/*
 * Turns the names of line-end modes into values and back, and decides what a printed line end
 * becomes in the output. In newline mode LineEnd answers with a break at once; in space and auto
 * it only sets a flag, which the next text settles. SyllableHyphen changes the answer for the line
 * end that follows it, and ParagraphEnd drops whatever is still pending.
 */
#include "formats/layer/line_ends.h"

#include <algorithm>

namespace fft::formats {

std::optional<LineEnds> ParseLineEnds(std::string_view name) {
    if (name == "join") return LineEnds::Join;
    if (name == "space") return LineEnds::Space;
    if (name == "newline") return LineEnds::Newline;
    if (name == "auto") return LineEnds::Auto;
    return std::nullopt;
}

std::string_view LineEndsName(LineEnds mode) {
    switch (mode) {
        case LineEnds::Join: return "join";
        case LineEnds::Space: return "space";
        case LineEnds::Newline: return "newline";
        case LineEnds::Auto: return "auto";
    }
    return "space";
}

bool BeginsWithBlank(std::string_view text) {
    return text.starts_with(' ') || text.starts_with('\t') ||
           text.starts_with("\xC2\xA0") ||    // U+00A0
           text.starts_with("\xE2\x80\x87");  // U+2007
}

bool KeepsLines(std::span<const LineShape> lines, int64_t widest) {
    if (lines.size() < 2) return false;
    int64_t longest = std::max(widest, kShortestFullLine);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i != 0 && lines[i].startsWithBlank) return true;
        if (lines[i].tabAfterText) return true;
        longest = std::max(longest, lines[i].end);
    }
    size_t short_ = 0;
    const size_t before = lines.size() - 1;  // the last line of prose is short by nature
    for (size_t i = 0; i < before; ++i) {
        // Short means under three quarters of longest, in whole numbers: against 50 columns a line
        // ending at 37 is short (148 < 150), one at 38 is not (152).
        if (lines[i].end * 4 < longest * 3) ++short_;
    }
    // A strict majority is needed: of two lines before the last both must be short, of three, two.
    return short_ * 2 > before;
}

LineEndRule::Break LineEndRule::LineEnd() {
    switch (mode_) {
        case LineEnds::Join: break;
        case LineEnds::Space:
        case LineEnds::Auto:
            // Decided at the next text: a line end before a paragraph end
            // must leave no trailing space.
            if (last_ != nullptr && last_->size != 0 && !EndsWithBlank(last_->view()))
                unsettled_ |= kWaiting;
            break;
        case LineEnds::Newline: {
            const bool hyphen = (unsettled_ & kAfterSyllable) != 0;
            // Cleared so that a second line end in a row gives a plain break, not another hyphen.
            unsettled_ &= static_cast<uint8_t>(~kAfterSyllable);
            return hyphen ? Break::HyphenNewline : Break::Newline;
        }
    }
    unsettled_ &= static_cast<uint8_t>(~kAfterSyllable);
    return Break::None;
}

// With no text kept yet last_ stays null, which already keeps a line end from asking for a space.
void LineEndRule::SyllableHyphen() {
    // A hyphen after the text kept: it ends apart, as long as it is kept.
    if (last_ != nullptr) last_ = &kEndsApart;
    unsettled_ |= kAfterSyllable;
}

void LineEndRule::ParagraphEnd() {
    unsettled_ = 0;
    last_ = nullptr;
}

}  // namespace fft::formats
