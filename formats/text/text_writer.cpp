#include "formats/text/text_writer.h"

namespace fft::formats {

std::string_view SpecialText(uint32_t code, bool plain) {
    switch (code) {
        case 1: return "\t";
        case 4: return "\f";
        case 6: return plain ? " " : "\xC2\xA0";      // U+00A0 NO-BREAK SPACE
        case 7: return "-";  // EBCDIC's hyphen and minus
        default: return {};  // 2, the line end, 3, the syllable hyphen, and 8, 9, 10 are not text
    }
}

TextBuilder::TextBuilder(const CodePage& codePage, const WriterOptions& options)
    : glyphs_(codePage.WriterGlyphs(options.plain)),
      plain_(options.plain),
      lineEnds_(options.lineEnds) {}

TextBuilder::Piece TextBuilder::Special(uint32_t code) {
    switch (code) {
        case FFT_SPECIAL_LINE_END:
            switch (lineEnds_.LineEnd()) {
                case LineEndRule::Break::None: return {};
                case LineEndRule::Break::Newline: return {"", "\n"};
                case LineEndRule::Break::HyphenNewline: return {"", "-\n"};
            }
            return {};
        case 3: lineEnds_.SyllableHyphen(); return {};
        case 4: lineEnds_.ParagraphEnd(); return {"", SpecialText(code, plain_)};
        default: return Visible(SpecialText(code, plain_), code == 7);
    }
}

TextBuilder::Piece TextBuilder::Break(uint32_t kind) {
    if (kind == FFT_BREAK_PARAGRAPH || kind == FFT_BREAK_DOCUMENT) lineEnds_.ParagraphEnd();
    if (kind == FFT_BREAK_PARAGRAPH) return {"", "\n"};
    if (kind == FFT_BREAK_DOCUMENT && ending_ == Ending::Other) return {"", "\n"};
    return {};
}

const host::CharRoutineTable* TextWriter::SessionCharRoutines() const {
    return &host::Session::CharRoutines<TextWriter>;
}

void TextWriter::Break(uint32_t kind, uint32_t /*zero*/, int32_t /*answer*/) {
    Put(text_.Break(kind));
}

}  // namespace fft::formats
