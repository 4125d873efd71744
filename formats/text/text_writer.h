// Plain UTF-8 text, without a byte-order mark:
//   SOEmitChar(c)     the byte decoded with the code page (encoding/codepage.h)
//   special 1         a tab            special 4   a form feed
//   special 6         U+00A0           special 7   "-"
//   special 2         a line end: what the LineEnds mode says (layer/line_ends.h):
//                     nothing (join), a space before the next text of the
//                     paragraph (space), a newline (newline), either as
//                     the paragraph's lines decide (auto); in space and
//                     auto an empty printed line ends the paragraph
//   specials 3, 8, 9, 10 and any other   nothing
//   break 1           a newline
//   break 2           a newline, unless the output is empty or already ends
//                     in one
// A page end right after a syllable hyphen (special 3) is written after the
// rest of the word it split. With WriterOptions::plain, U+00A0 and U+2007
// are written as a space. Every other call writes nothing. TextBuilder
// (text_builder.h) builds the text.
#pragma once

#include <memory>

#include "formats/layer/document_writer.h"
#include "formats/text/text_builder.h"

namespace fft::formats {

// The text format's writer. kHolds: auto mode, where the builder holds each
// paragraph, so the inner loop appends to the held paragraph; otherwise it
// appends to the output. Each has an inner loop of its own, with no test of
// the other's destination (MakeTextWriter picks one).
template <bool kHolds>
class TextWriter final : public DocumentWriter, private TextBuilder::Output {
   public:
    TextWriter(OutputStream& out, const WriterOptions& options)
        : DocumentWriter(options), out_(out), text_(*options.codePage, options, *this) {}

    // The inner loop of text output: one lookup and one eight-byte copy.
    void EmitChar(uint32_t ch) final {
        if (PutCharQuickly(ch)) return;
        PutSlowly(text_.GlyphOf(static_cast<uint8_t>(ch)));
    }
    // EmitChar where it cannot throw: a byte that writes nothing, or one
    // that nothing waits for and that fits where it goes. Answers whether
    // it took the character.
    bool PutCharQuickly(uint32_t ch) noexcept {
        if (ch > 0xFF) [[unlikely]]
            return true;
        const Glyph& glyph = text_.GlyphOf(static_cast<uint8_t>(ch));
        if (glyph.size == 0) return true;
        if constexpr (kHolds) {
            // Past the bound a paragraph goes on to the output: Char takes it.
            if (text_.path() != TextBuilder::Path::Held || !text_.HoldsRoomFor(glyph))
                [[unlikely]]
                return false;
            text_.HoldFitting(glyph);
        } else {
            if (text_.path() != TextBuilder::Path::Out || !out_.HasRoomFor(glyph)) [[unlikely]]
                return false;
            out_.PutFitting(glyph);
        }
        text_.Keep(glyph);
        text_.AppendedCharacter();
        return true;
    }
    const host::CharRoutineTable* SessionCharRoutines() const override;
    void EmitSpecial(uint32_t code) override { text_.Special(code); }
    void Break(uint32_t kind, uint32_t zero, int32_t answer) override;
    void AddTabStop(const TabStopRecord& stop) override { text_.TabStopAdded(stop); }
    void SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) override;
    void Finished() override { text_.Finish(); }

   private:
    [[gnu::noinline]] void PutSlowly(const Glyph& glyph) { text_.Char(glyph); }
    void Write(std::string_view text) override {
        // Most pieces are one byte: a character, a space, a newline.
        if (text.size() == 1) return out_.Put(text[0]);
        out_.Write(text);
    }

    OutputStream& out_;
    TextBuilder text_;
};

// The text writer for options.lineEnds.
std::unique_ptr<DocumentWriter> MakeTextWriter(OutputStream& out, const WriterOptions& options);

}  // namespace fft::formats
