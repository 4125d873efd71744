/*
 * Picks the text writer for the line-end mode and passes breaks and properties on to its
 * TextBuilder, which does the work.
 */
#include "formats/text/text_writer.h"

namespace fft::formats {

template <>
const host::CharRoutineTable* TextWriter<true>::SessionCharRoutines() const {
    return &host::Session::CharRoutines<TextWriter<true>>;
}

template <>
const host::CharRoutineTable* TextWriter<false>::SessionCharRoutines() const {
    return &host::Session::CharRoutines<TextWriter<false>>;
}

template <bool kHolds>
void TextWriter<kHolds>::Break(uint32_t kind, uint32_t /*zero*/, int32_t /*answer*/) {
    text_.Break(kind);
}

template <bool kHolds>
void TextWriter<kHolds>::SetProperty(uint32_t code, uint32_t x, uint32_t /*y*/, uint32_t z) {
    text_.Property(code, x, z);
}

// Break and SetProperty are defined only here, so both instantiations must be too, after the
// specializations above.
template class TextWriter<true>;
template class TextWriter<false>;

std::unique_ptr<DocumentWriter> MakeTextWriter(OutputStream& out, const WriterOptions& options) {
    // kHolds must match the builder's mode: otherwise path() names the other destination and
    // characters take the slow Char route.
    if (options.lineEnds == LineEnds::Auto) return std::make_unique<TextWriter<true>>(out, options);
    return std::make_unique<TextWriter<false>>(out, options);
}

}  // namespace fft::formats
