// Plain UTF-8 text, without a byte-order mark:
//   SOEmitChar(c)     the byte decoded with the code page (encoding/codepage.h)
//   special 1         a tab            special 4   a form feed
//   special 6         U+00A0           special 7   "-"
//   special 2         a line end: what the LineEnds mode says (layer/line_ends.h):
//                     nothing (join), a space before the next text of the
//                     paragraph (space), a newline (newline)
//   specials 3, 8, 9, 10 and any other   nothing
//   break 1           a newline
//   break 2           a newline, unless the output is empty or already ends
//                     in one
// With WriterOptions::plain, U+00A0 and U+2007 are written as a space.
// Every other call writes nothing.
#pragma once

#include "formats/layer/document_writer.h"
#include "formats/layer/line_ends.h"

namespace fft::formats {

// The UTF-8 text of special character code in text output; empty when it
// writes nothing (a line end is the rule's, not a text). Shared with the
// formats that embed the text.
std::string_view SpecialText(uint32_t code, bool plain = false);

// Builds the text of a document as the rules above say; the formats that
// carry the text (text, json) share it. Each call returns what to append,
// in order: a space that a line end left before the text, then the text.
class TextBuilder {
   public:
    struct Piece {
        std::string_view before;
        std::string_view text;
    };

    TextBuilder(const CodePage& codePage, const WriterOptions& options);

    Piece Char(uint32_t ch) { return Visible(Decoded(ch), false); }
    // The text of SOEmitChar(ch) alone, and whether a line end left a
    // space to write before it: Char in two steps, for the writers' inner
    // loop.
    std::string_view Decoded(uint32_t ch) const {
        if (ch > 0xFF) return {};
        return glyphs_[ch].view();
    }
    // The same as a glyph, WriterOptions::plain applied; its size is 0 when
    // the byte writes nothing.
    const Glyph& GlyphOf(uint8_t b) const { return glyphs_[b]; }
    bool SpaceBefore(std::string_view text) { return lineEnds_.Text(text); }
    // True when no line end or syllable hyphen waits, so SpaceBefore
    // would answer false for any text.
    bool Settled() const { return lineEnds_.Settled(); }
    // SpaceBefore(glyph.view()) where Settled(): it would answer false.
    void Keep(const Glyph& glyph) { lineEnds_.Keep(glyph); }
    // Keep for the last of several characters' texts appended at once, text
    // their concatenation, where Settled().
    void KeepEndOf(std::string_view text) { lineEnds_.KeepEndOf(text); }
    // SpaceBefore(glyph.view()) where it is sure to answer false: true
    // when it was, false when SpaceBefore must be asked.
    bool KeptPlainly(const Glyph& glyph) {
        if (!lineEnds_.Settled()) return false;
        lineEnds_.Keep(glyph);
        return true;
    }
    Piece Special(uint32_t code);
    Piece Break(uint32_t kind);
    // Records that a character's text was appended: never a newline.
    void AppendedCharacter() { ending_ = Ending::Other; }
    // Records that text was appended, for the final-newline rule.
    void Appended(std::string_view text) {
        if (!text.empty()) ending_ = text.back() == '\n' ? Ending::Newline : Ending::Other;
    }

   private:
    Piece Visible(std::string_view text, bool hyphen) {
        if (text.empty()) return {};
        return {lineEnds_.Text(text, hyphen) ? " " : "", text};
    }

    GlyphTable glyphs_;  // the code page's, WriterOptions::plain applied
    const bool plain_;
    LineEndRule lineEnds_;
    // How the output ends, for the final-newline rule: one byte, so that a
    // character records it in one store.
    enum class Ending : uint8_t { Empty, Newline, Other };
    Ending ending_ = Ending::Empty;
};

class TextWriter : public DocumentWriter {
   public:
    TextWriter(OutputStream& out, const WriterOptions& options)
        : DocumentWriter(options), out_(out), text_(*options.codePage, options) {}

    // The inner loop of text output: one lookup and one eight-byte copy.
    void EmitChar(uint32_t ch) final {
        if (PutCharQuickly(ch)) return;
        const Glyph& glyph = text_.GlyphOf(static_cast<uint8_t>(ch));
        if (!text_.KeptPlainly(glyph)) return PutAfterLineEndRule(glyph);
        out_.Put(glyph);
        text_.AppendedCharacter();
    }
    // EmitChar where it cannot throw: a byte that writes nothing, or one
    // that no line end or syllable hyphen waits for and that fits the
    // output buffer. Answers whether it took the character.
    bool PutCharQuickly(uint32_t ch) noexcept {
        if (ch > 0xFF) [[unlikely]]
            return true;
        const Glyph& glyph = text_.GlyphOf(static_cast<uint8_t>(ch));
        const std::string_view text = glyph.view();
        if (text.empty()) return true;
        if (!text_.Settled() || !out_.HasRoomFor(glyph)) [[unlikely]]
            return false;
        out_.PutFitting(glyph);
        text_.Keep(glyph);
        text_.AppendedCharacter();
        return true;
    }
    const host::CharRoutineTable* SessionCharRoutines() const override;
    void EmitSpecial(uint32_t code) override { Put(text_.Special(code)); }
    void Break(uint32_t kind, uint32_t zero, int32_t answer) override;

   private:
    [[gnu::noinline]] void PutAfterLineEndRule(const Glyph& glyph) {
        if (text_.SpaceBefore(glyph.view())) Put(" ");
        out_.Put(glyph);
        text_.AppendedCharacter();
    }
    void Put(TextBuilder::Piece piece) {
        if (!piece.before.empty()) Put(piece.before);
        Put(piece.text);
    }
    void Put(std::string_view text) {
        out_.Write(text);
        text_.Appended(text);
    }
    OutputStream& out_;
    TextBuilder text_;
};

}  // namespace fft::formats
