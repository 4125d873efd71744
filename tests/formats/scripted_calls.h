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
#include <vector>

#include "fftfilter.h"
#include "formats/encoding/codepage.h"
#include "formats/layer/document_writer.h"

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
inline Step Tab() { return Special(1); }
inline Step LineEnd() { return Special(2); }
inline Step Syllable() { return Special(3); }
inline Step PageEnd() { return Special(4); }
inline Step Paragraph() {
    return [](formats::DocumentWriter& w) { w.EmitBreak(FFT_BREAK_PARAGRAPH, 0); };
}
inline Step DocumentEnd() {
    return [](formats::DocumentWriter& w) { w.EmitBreak(FFT_BREAK_DOCUMENT, 0); };
}
// The host answered 1 at the paragraph break just made: the read ends
// there, and the next one starts.
inline Step NextRead() {
    return [](formats::DocumentWriter& w) { w.ReadDone(0); };
}
inline Step On(uint32_t attribute) {
    return [attribute](formats::DocumentWriter& w) { w.SetProperty(8, attribute, 1, 0); };
}
inline Step Off(uint32_t attribute) {
    return [attribute](formats::DocumentWriter& w) { w.SetProperty(8, attribute, 0, 0); };
}
inline Step Align(uint32_t x) {
    return [x](formats::DocumentWriter& w) { w.SetProperty(12, x, 0, 0); };
}
inline Step Indents(int32_t left, int32_t first) {
    return [left, first](formats::DocumentWriter& w) {
        w.SetProperty(13, static_cast<uint32_t>(left), 0, static_cast<uint32_t>(first));
    };
}
inline Step Font(uint32_t id, uint32_t halfPoints) {
    return [id, halfPoints](formats::DocumentWriter& w) {
        w.SetFontId(id);
        w.SetFontHeight(halfPoints);
    };
}
inline Step LineHeight(int32_t twips) {
    return [twips](formats::DocumentWriter& w) { w.SetLineHeight(3, twips, 0, 0); };
}
// A tab-stop list as the module reports it: {kind, alignChar, leaderChar,
// position} for each stop.
inline Step Records(std::vector<TabStopRecord> records) {
    return [records](formats::DocumentWriter& w) {
        w.SetProperty(21, 0, 0, 0);
        for (const TabStopRecord& r : records) w.AddTabStop(r);
        w.SetProperty(23, 0, 0, 0);
    };
}
// A list of left stops at these positions.
inline Step Stops(std::vector<int32_t> positions) {
    return [positions](formats::DocumentWriter& w) {
        w.SetProperty(21, 0, 0, 0);
        for (const int32_t p : positions) w.AddTabStop(TabStopRecord{1, 0, 0x20, p});
        w.SetProperty(23, 0, 0, 0);
    };
}

}  // namespace fft::formatstest
