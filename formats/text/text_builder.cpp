#include "formats/text/text_builder.h"

#include <algorithm>
#include <cstdint>

namespace fft::formats {

std::string_view SpecialText(uint32_t code, bool plain) {
    switch (code) {
        case FFT_SPECIAL_TAB: return "\t";
        case FFT_SPECIAL_PAGE_END: return "\f";
        case FFT_SPECIAL_REQUIRED_SPACE: return plain ? " " : "\xC2\xA0";  // U+00A0 NO-BREAK SPACE
        case FFT_SPECIAL_REQUIRED_HYPHEN: return "-";  // EBCDIC's hyphen and minus
        default: return {};  // 2, the line end, 3, the syllable hyphen, and 8, 9, 10 are not text
    }
}

TextBuilder::TextBuilder(const CodePage& codePage, const WriterOptions& options, Output& out)
    : glyphs_(codePage.WriterGlyphs(options.plain)),
      plain_(options.plain),
      mode_(options.lineEnds),
      blankLinesEnd_(mode_ == LineEnds::Space || mode_ == LineEnds::Auto),
      lineEnds_(options.lineEnds),
      out_(out),
      holding_(mode_ == LineEnds::Auto) {
    // Held, what the paragraph holds tells whether it has text.
    if (holding_) waiting_ = 0;
    Refresh();
}

// ---- Text -------------------------------------------------------------------

void TextBuilder::Put(std::string_view text) {
    if (text.empty()) return;
    if (holding_) return Append(text);
    out_.Write(text);
    ending_ = text.back() == '\n' ? Ending::Newline : Ending::Other;
}

void TextBuilder::Hold(std::string_view text) {
    Append(text);
    Refresh();
}

void TextBuilder::Append(std::string_view text) {
    if (text.size() > heldCapacity_ - heldSize_) MakeRoom(text.size());
    std::memcpy(held_.get() + heldSize_, text.data(), text.size());
    heldSize_ += text.size();
    if (heldSize_ >= kMaxHeldBytes) Decide(true);
}

void TextBuilder::MakeRoom(size_t more) {
    const size_t capacity = std::max({size_t{256}, heldCapacity_ * 2, heldSize_ + more});
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (heldSize_ != 0) std::memcpy(grown.get(), held_.get(), heldSize_);
    held_ = std::move(grown);
    heldCapacity_ = capacity;
}

void TextBuilder::Visible(std::string_view text, bool hyphen) {
    waiting_ &= static_cast<uint8_t>(~kNoTextYet);
    // Held, the rule never waits: the line ends' spaces are decided when
    // the paragraph is written. Past the bound a kept paragraph writes its
    // line ends as newlines, so no space is due for them.
    if (lineEnds_.Text(text, hyphen) && !keptGoingOn_) Put(" ");
    Put(text);
    if (hyphen && holding_) hyphenEnd_ = heldSize_;
}

void TextBuilder::Shown(std::string_view text, bool hyphen, bool tab) {
    // A space or a tab: it ends a word and leaves a line empty. A no-break
    // space does neither.
    const bool blank = tab || text == " ";
    if (blank) WordEnded();
    syllableLineEnd_ = false;
    waiting_ &= static_cast<uint8_t>(~kAfterSyllable);
    if ((waiting_ & kAfterLineEnd) != 0) {
        if (!blank) {
            waiting_ &= static_cast<uint8_t>(~kAfterLineEnd);
            PutBlanksHeld();
        } else {
            // Kept apart until the line shows whether it is empty (held
            // text drops them itself); they make no text of the paragraph.
            lineEnds_.Text(text);  // a blank: no space is due before it
            if (!holding_) {
                blanks_ += text;
                // No more than a paragraph is held: a line of so many
                // blanks is taken for one that shows.
                if (blanks_.size() >= kMaxHeldBytes) {
                    waiting_ &= static_cast<uint8_t>(~kAfterLineEnd);
                    PutBlanksHeld();
                }
                return;
            }
            if (tab) lines_.Tab(HeldView());
            Put(text);
            return;
        }
    }
    if (tab && holding_) lines_.Tab(HeldView());
    Visible(text, hyphen);
}

void TextBuilder::Char(const Glyph& glyph) {
    if (Settled()) {
        lineEnds_.Keep(glyph);
        Put(glyph.view());
    } else {
        Shown(glyph.view(), false, false);
    }
    Refresh();
}

void TextBuilder::PutBlanksHeld() {
    if (blanks_.empty()) return;
    Put(blanks_);
    blanks_.clear();
}

// ---- Line ends, pages and paragraphs -----------------------------------------

void TextBuilder::Special(uint32_t code) {
    SpecialUnrefreshed(code);
    Refresh();
}

void TextBuilder::SpecialUnrefreshed(uint32_t code) {
    switch (code) {
        case FFT_SPECIAL_LINE_END: LineEnd(); break;
        case FFT_SPECIAL_SYLLABLE_HYPHEN:
            lineEnds_.SyllableHyphen();
            waiting_ |= kAfterSyllable;
            break;
        case FFT_SPECIAL_PAGE_END: PageEnd(); break;
        case FFT_SPECIAL_TAB: Shown("\t", false, true); break;
        case FFT_SPECIAL_REQUIRED_SPACE: Shown(SpecialText(code, plain_), false, false); break;
        case FFT_SPECIAL_REQUIRED_HYPHEN: Shown("-", true, false); break;
        default: break;  // 8, 9, 10 and any other write nothing
    }
}

void TextBuilder::LineEnd() {
    WordEnded();
    const bool syllable = (waiting_ & kAfterSyllable) != 0;
    waiting_ &= static_cast<uint8_t>(~kAfterSyllable);
    if (holding_) return HeldLineEnd(syllable);
    if (blankLinesEnd_) {
        if ((waiting_ & kAfterLineEnd) != 0) return BlankLine();
        waiting_ |= kAfterLineEnd;
    }
    const LineEndRule::Break shown = lineEnds_.LineEnd();
    // Joined, it wrote nothing: a page end may yet join the word across it.
    syllableLineEnd_ = syllable && shown == LineEndRule::Break::None && !keptGoingOn_;
    if (keptGoingOn_) {
        Put(syllable ? "-\n" : "\n");
    } else if (shown == LineEndRule::Break::Newline) {
        Put("\n");
    } else if (shown == LineEndRule::Break::HyphenNewline) {
        Put("-\n");
    }
}

void TextBuilder::HeldLineEnd(bool syllable) {
    // The rule's state goes into the mark; it waits for nothing meanwhile,
    // so the next character takes the inner loop.
    lineEnds_.ParagraphEnd();
    const std::string_view held = HeldView();
    // A line end before anything of the paragraph prints no line.
    if (heldSize_ == leadingFormFeeds_) return;
    if (lineAfterLineEnd_ && !HasInk(held.substr(lines_.lineStart()))) return HeldBlankLine();
    // A space is due where words would touch: as the rule has it, not after
    // a page end, a syllable or required hyphen or a blank.
    const bool spaceDue =
        heldSize_ != pageOffset_ && !syllable && hyphenEnd_ != heldSize_ && !EndsWithBlank(held);
    // Held as kept writes it, marked for joining.
    const std::string_view newline = syllable ? "-\n" : "\n";
    lines_.LineEnd(held, heldSize_ + newline.size());
    marks_.push_back({heldSize_, static_cast<uint8_t>(newline.size()), spaceDue});
    lineAfterLineEnd_ = true;
    Append(newline);
}

void TextBuilder::HeldBlankLine() {
    if (marks_.empty()) {
        // Blanks of a paragraph that has printed no line yet: left out.
        heldSize_ = lines_.lineStart();
        return;
    }
    // The line end before the empty line is the paragraph's end.
    heldSize_ = marks_.back().offset;
    marks_.pop_back();
    EndParagraph(false, End::Newline);
    lineAfterLineEnd_ = true;  // further blank lines write nothing
}

void TextBuilder::BlankLine() {
    // The empty line's blanks are left out, and the line end before it is
    // the paragraph's end. Further blank lines find no text in the next
    // paragraph and write nothing.
    blanks_.clear();
    lineEnds_.ParagraphEnd();
    if ((waiting_ & kNoTextYet) != 0) return;
    EndParagraph(false, keptGoingOn_ ? End::Nothing : End::Newline);
    lineAfterLineEnd_ = true;  // a held paragraph after it: further blank lines write nothing
}

void TextBuilder::PageEnd() {
    // A page end right after a line end that a syllable hyphen came before
    // ends the same line: the word goes on across it as well.
    if (holding_ && !marks_.empty() && marks_.back().size == 2 &&
        marks_.back().offset + 2 == heldSize_) {
        heldSize_ = marks_.back().offset;
        marks_.pop_back();
        lines_.Resume(heldSize_);
        lineAfterLineEnd_ = false;
        waiting_ |= kAfterSyllable;
    } else if (syllableLineEnd_) {
        waiting_ |= kAfterSyllable;
    }
    syllableLineEnd_ = false;
    if ((waiting_ & kAfterSyllable) != 0) {
        // The page ends inside a word: its form feed waits for the word's
        // end.
        waiting_ = static_cast<uint8_t>((waiting_ & ~kAfterSyllable) | kFormFeedDue);
        ++formFeedsDue_;
        // The printed line ends here all the same, inside the word.
        if (holding_) lines_.PageEnd(HeldView(), 0);
        return;
    }
    WordEnded();
    if (holding_) lines_.PageEnd(HeldView(), 1);
    FormFeed();
}

void TextBuilder::FormFeed() {
    PutBlanksHeld();
    waiting_ &= static_cast<uint8_t>(~(kAfterLineEnd | kAfterSyllable));
    lineEnds_.ParagraphEnd();
    if (holding_) {
        if (heldSize_ == leadingFormFeeds_) ++leadingFormFeeds_;
        lineAfterLineEnd_ = false;
        pageOffset_ = heldSize_ + 1;
    }
    Put("\f");
}

void TextBuilder::WordEnded() {
    if ((waiting_ & kFormFeedDue) == 0) return;
    waiting_ &= static_cast<uint8_t>(~kFormFeedDue);
    for (; formFeedsDue_ != 0; --formFeedsDue_) FormFeed();
}

void TextBuilder::Break(uint32_t kind) {
    if (kind == FFT_BREAK_PARAGRAPH) Finish(End::Newline);
    if (kind == FFT_BREAK_DOCUMENT) Finish(End::FinalNewline);
}

void TextBuilder::Finish(End end) {
    WordEnded();
    PutBlanksHeld();
    syllableLineEnd_ = false;
    waiting_ = 0;  // EndParagraph sets kNoTextYet
    lineEnds_.ParagraphEnd();
    EndParagraph(true, end);
    Refresh();
}

void TextBuilder::EndParagraph(bool open, End end) {
    if (holding_ && heldSize_ != 0) {
        // A line end that nothing follows ends no printed line of a kept
        // paragraph: its last line's end is the paragraph's.
        while (!marks_.empty() && marks_.back().offset + marks_.back().size == heldSize_) {
            heldSize_ = marks_.back().offset;
            marks_.pop_back();
        }
        // The line in hand is one of the paragraph's when it holds anything.
        Decide(open && heldSize_ > lines_.lineStart());
    }
    // The paragraph's end is written, not held with the next paragraph.
    holding_ = false;
    if (end == End::Newline || (end == End::FinalNewline && ending_ == Ending::Other)) Put("\n");
    holding_ = mode_ == LineEnds::Auto;
    keptGoingOn_ = false;
    // Held, what the paragraph holds tells whether it has text.
    if (!holding_) waiting_ |= kNoTextYet;
    heldSize_ = 0;
    marks_.clear();
    leadingFormFeeds_ = pageOffset_ = 0;
    hyphenEnd_ = SIZE_MAX;
    lineAfterLineEnd_ = false;
    lines_.StartParagraph();
}

void TextBuilder::Decide(bool open) {
    const bool kept = lines_.Keeps(HeldView(), open);
    holding_ = false;
    char* const text = held_.get();
    size_t size = heldSize_;
    if (!kept) {
        // Joined: each line end is the space due there, or nothing; the
        // text closes up over the line ends that write nothing.
        size_t to = 0;
        size_t from = 0;
        for (const LineMark& mark : marks_) {
            // The space due waits for text after the line end: none comes
            // before a page end, and text that begins with a blank needs none.
            const size_t next = mark.offset + mark.size;
            const bool space = mark.spaceDue && next < size && text[next] != '\f' &&
                               !BeginsWithBlank(std::string_view(text + next, size - next));
            const size_t keep = space ? 1 : 0;
            if (keep != 0) text[mark.offset] = ' ';
            if (keep == mark.size) continue;
            std::memmove(text + to, text + from, mark.offset + keep - from);
            to += mark.offset + keep - from;
            from = mark.offset + mark.size;
        }
        std::memmove(text + to, text + from, size - from);
        size = to + size - from;
    }
    // Decided at the bound on a line end that nothing follows yet: the rule
    // waits for the next text, as after a line end of its own.
    const bool waits = !kept && !marks_.empty() && marks_.back().spaceDue &&
                       marks_.back().offset + marks_.back().size == heldSize_;
    heldSize_ = 0;
    marks_.clear();
    keptGoingOn_ = kept;
    Put(std::string_view(text, size));
    if (waits) {
        lineEnds_.KeepEndOf("x");
        lineEnds_.LineEnd();
    }
}

void TextBuilder::Property(uint32_t code, uint32_t x, uint32_t z) {
    if (mode_ == LineEnds::Auto) lines_.Property(code, x, z, HeldView());
}

}  // namespace fft::formats
