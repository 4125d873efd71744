#include "formats/text/text_writer.h"

namespace fft::formats {

const host::CharRoutineTable* TextWriter::SessionCharRoutines() const {
    return &host::Session::CharRoutines<TextWriter>;
}

void TextWriter::Break(uint32_t kind, uint32_t /*zero*/, int32_t /*answer*/) { text_.Break(kind); }

void TextWriter::SetProperty(uint32_t code, uint32_t x, uint32_t /*y*/, uint32_t z) {
    text_.Property(code, x, z);
}

}  // namespace fft::formats
