#include "text_writer.h"

namespace fft::host {

std::string_view SpecialText(uint32_t code) {
    switch (code) {
        case 1: return "\t";
        case 4: return "\f";
        case 6: return "\xC2\xA0";      // U+00A0 NO-BREAK SPACE
        case 7: return "\xE2\x80\x91";  // U+2011 NON-BREAKING HYPHEN
        default: return {};             // 3, the syllable hyphen, and 8, 9, 10 are not text
    }
}

std::string_view TextBuilder::Break(uint32_t kind) {
    if (kind == FFT_BREAK_PARAGRAPH) return "\n";
    if (kind == FFT_BREAK_DOCUMENT && !empty_ && !endsInNewline_) return "\n";
    return {};
}

void TextWriter::Break(uint32_t kind, uint32_t /*zero*/, int32_t /*answer*/) {
    Put(text_.Break(kind));
}

}  // namespace fft::host
