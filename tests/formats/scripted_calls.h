// Scripted routine calls for the writers' tests: code page 037, the byte
// that writes an ASCII character, and steps that each make calls on a
// writer as the module would.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "formats/codepage.h"
#include "formats/document_writer.h"

namespace fft::formatstest {

inline const formats::CodePage& Page37() {
    static const formats::CodePage page = [] {
        std::string error;
        std::optional<formats::CodePage> loaded = formats::CodePage::Load(37, error);
        if (!loaded) {
            ADD_FAILURE() << error;
            std::abort();
        }
        return std::move(*loaded);
    }();
    return page;
}

// The code page 037 byte whose text is the ASCII character c, found
// through the code page itself; 256 when there is none.
inline unsigned ByteOf(char c) {
    unsigned b = 0;
    while (b < 256 && Page37().Decode(static_cast<uint8_t>(b)) != std::string_view(&c, 1)) ++b;
    return b;
}

using Step = std::function<void(formats::DocumentWriter&)>;

// SOEmitChar of the EBCDIC byte of each character of ASCII text.
inline Step Text(std::string ascii) {
    return [ascii](formats::DocumentWriter& w) {
        for (const char c : ascii) {
            const unsigned b = ByteOf(c);
            ASSERT_LT(b, 256u) << "no byte for '" << c << "'";
            w.EmitChar(b);
        }
    };
}
inline Step Byte(uint32_t b) {
    return [b](formats::DocumentWriter& w) { w.EmitChar(b); };
}
inline Step Special(uint32_t code) {
    return [code](formats::DocumentWriter& w) { w.EmitSpecial(code); };
}

}  // namespace fft::formatstest
