#include "formats/text/text_builder.h"

#include <algorithm>

namespace fft::formats {

std::string_view SpecialText(uint32_t code, bool plain) {
    switch (code) {
        case 1: return "\t";
        case 4: return "\f";
        case 6: return plain ? " " : "\xC2\xA0";  // U+00A0 NO-BREAK SPACE
        case 7: return "-";                       // EBCDIC's hyphen and minus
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
      holding_(mode_ == LineEnds::Auto) {}

// ---- Text -------------------------------------------------------------------

void TextBuilder::Put(std::string_view text) {
    if (text.empty()) return;
    if (holding_) {
        Hold(text);
        return;
    }
    out_.Write(text);
    ending_ = text.back() == '\n' ? Ending::Newline : Ending::Other;
}

void TextBuilder::Hold(std::string_view text) {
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
    RefreshQuickEnd();
}

void TextBuilder::Visible(std::string_view text, bool hyphen) {
    waiting_ &= static_cast<uint8_t>(~kNoTextYet);
    // Past the bound a kept paragraph writes its line ends as newlines, so
    // no space is due for them.
    if (lineEnds_.Text(text, hyphen) && !keptGoingOn_) {
        if (holding_) {
            inserts_.push_back({heldSize_, Insert::Kind::Space});
        } else {
            Put(" ");
        }
    }
    Put(text);
}

void TextBuilder::Shown(std::string_view text, bool hyphen, bool tab) {
    // A space or a tab: it ends a word and leaves a line empty. A no-break
    // space does neither.
    const bool blank = tab || text == " ";
    if (blank) WordEnded();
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
        return;
    }
    Shown(glyph.view(), false, false);
}

void TextBuilder::PutBlanksHeld() {
    if (blanks_.empty()) return;
    Put(blanks_);
    blanks_.clear();
}

// ---- Line ends, pages and paragraphs -----------------------------------------

void TextBuilder::Special(uint32_t code) {
    switch (code) {
        case FFT_SPECIAL_LINE_END: LineEnd(); break;
        case 3:
            lineEnds_.SyllableHyphen();
            waiting_ |= kAfterSyllable;
            break;
        case 4: PageEnd(); break;
        case 1: Shown("\t", false, true); break;
        case 6: Shown(SpecialText(code, plain_), false, false); break;
        case 7: Shown("-", true, false); break;
        default: break;  // 8, 9, 10 and any other write nothing
    }
}

void TextBuilder::LineEnd() {
    WordEnded();
    const bool syllable = (waiting_ & kAfterSyllable) != 0;
    waiting_ &= static_cast<uint8_t>(~kAfterSyllable);
    if (blankLinesEnd_) {
        if ((waiting_ & kAfterLineEnd) != 0) return BlankLine();
        waiting_ |= kAfterLineEnd;
    }
    const LineEndRule::Break shown = lineEnds_.LineEnd();
    if (holding_) {
        // A line end before anything of the paragraph prints no line.
        if ((waiting_ & kNoTextYet) != 0) return;
        inserts_.push_back(
            {heldSize_, syllable ? Insert::Kind::HyphenNewline : Insert::Kind::Newline});
        lines_.LineEnd(HeldView(), heldSize_);
        return;
    }
    if (keptGoingOn_) {
        Put(syllable ? "-\n" : "\n");
    } else if (shown == LineEndRule::Break::Newline) {
        Put("\n");
    } else if (shown == LineEndRule::Break::HyphenNewline) {
        Put("-\n");
    }
}

void TextBuilder::BlankLine() {
    // The empty line's blanks are left out, and the line end before it is
    // the paragraph's end. Further blank lines find no text in the next
    // paragraph and write nothing.
    blanks_.clear();
    lineEnds_.ParagraphEnd();
    if (holding_) {
        heldSize_ = std::min(heldSize_, lines_.lineStart());
        if (!inserts_.empty() && inserts_.back().offset == heldSize_ &&
            inserts_.back().kind != Insert::Kind::Space)
            inserts_.pop_back();
    }
    if ((waiting_ & kNoTextYet) != 0) return;
    EndParagraph(false, keptGoingOn_ ? End::Nothing : End::Newline);
}

void TextBuilder::PageEnd() {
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
    waiting_ = 0;  // EndParagraph sets kNoTextYet
    lineEnds_.ParagraphEnd();
    EndParagraph(true, end);
}

void TextBuilder::EndParagraph(bool open, End end) {
    if (holding_ && (heldSize_ != 0 || !inserts_.empty())) {
        // The line in hand is one of the paragraph's when it holds anything.
        // A line end that nothing follows ends no printed line of a kept
        // paragraph: its last line's end is the paragraph's.
        while (!inserts_.empty() && inserts_.back().offset == heldSize_ &&
               inserts_.back().kind != Insert::Kind::Space)
            inserts_.pop_back();
        Decide(open && heldSize_ > lines_.lineStart());
    }
    // The paragraph's end is written, not held with the next paragraph.
    holding_ = false;
    if (end == End::Newline || (end == End::FinalNewline && ending_ == Ending::Other)) Put("\n");
    holding_ = mode_ == LineEnds::Auto;
    keptGoingOn_ = false;
    waiting_ |= kNoTextYet;
    heldSize_ = 0;
    inserts_.clear();
    lines_.StartParagraph();
    RefreshQuickEnd();
}

void TextBuilder::Decide(bool open) {
    const bool kept = lines_.Keeps(HeldView(), open);
    holding_ = false;
    RefreshQuickEnd();
    const std::string_view held = HeldView();
    size_t from = 0;
    for (const Insert& insert : inserts_) {
        std::string_view text;
        switch (insert.kind) {
            case Insert::Kind::Newline: text = kept ? "\n" : ""; break;
            case Insert::Kind::HyphenNewline: text = kept ? "-\n" : ""; break;
            case Insert::Kind::Space: text = kept ? "" : " "; break;
        }
        if (text.empty()) continue;
        Put(held.substr(from, insert.offset - from));
        Put(text);
        from = insert.offset;
    }
    Put(held.substr(from));
    heldSize_ = 0;
    inserts_.clear();
    keptGoingOn_ = kept;
}

void TextBuilder::Property(uint32_t code, uint32_t x, uint32_t z) {
    if (mode_ == LineEnds::Auto) lines_.Property(code, x, z, HeldView());
}

}  // namespace fft::formats
