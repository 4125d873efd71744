// EBCDIC code pages for the text bytes of DocumentCharSet, decoded to UTF-8
// through the C library's iconv(3).
//
// A CodePage is a table of 256 UTF-8 strings built once from iconv, one per
// byte, so decoding a character is a lookup. The table holds the text rules
// every output format shares:
//   - 0xE1, the numeric space of DCA text, is U+2007 FIGURE SPACE in every
//     code page;
//   - a byte iconv cannot convert, or one that decodes to a control
//     character (U+0000-U+001F, U+007F-U+009F), decodes to nothing.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fft::formats {

inline constexpr uint32_t kDefaultCodePage = 37;

// Where a conversion's code page came from: the document named it, the
// caller asked for it, or neither and it is kDefaultCodePage.
enum class CodePageSource { Document, Option, Default };

// "document", "option" or "default".
std::string_view CodePageSourceName(CodePageSource source);

// One byte's output text in a fixed slot of eight bytes: a writer copies
// all eight into its buffer at once and moves on by size, with no loop and
// no call. Seven bytes hold any character's UTF-8 and its longest escape
// ("&quot;").
struct Glyph {
    char bytes[7] = {};
    uint8_t size = 0;

    std::string_view view() const { return {bytes, size}; }
    // text must be at most seven bytes.
    static Glyph Of(std::string_view text);
};
static_assert(sizeof(Glyph) == 8);

using GlyphTable = std::array<Glyph, 256>;

struct CodePageName {
    uint32_t number;
    const char* iconvName;
};

// The EBCDIC code pages the writers are tested with against iconv, in
// ascending order; the front ends list them.
const std::vector<CodePageName>& KnownCodePages();

// The name iconv knows code page number by: "IBM037", "IBM1140", ...
std::string IconvName(uint32_t number);

class CodePage {
   public:
    // Builds the table for number: any EBCDIC code page iconv knows as
    // IBMnnn. On failure (unknown to iconv, or not EBCDIC) returns nothing
    // and sets error to a one-line reason.
    static std::optional<CodePage> Load(uint32_t number, std::string& error);

    uint32_t number() const { return number_; }
    // The UTF-8 text for byte b; empty when the byte is left out.
    std::string_view Decode(uint8_t b) const { return table_[b].view(); }
    // The table behind Decode, for writers that build their own from it.
    const GlyphTable& glyphs() const { return table_; }
    // The same table with PlainPunctuation applied to every glyph when
    // plain (WriterOptions::plain), for the writers' own character paths.
    GlyphTable WriterGlyphs(bool plain) const;

   private:
    uint32_t number_ = 0;
    GlyphTable table_;
};

// The ASCII stand-in for the blanks that tools expecting ASCII miss:
// U+00A0 NO-BREAK SPACE and U+2007 FIGURE SPACE are " ". Any other text is
// returned as it is.
std::string_view PlainPunctuation(std::string_view utf8);

// Whether the code point is a control character (general category Cc).
constexpr bool IsControl(uint32_t codePoint) {
    return codePoint <= 0x1F || (codePoint >= 0x7F && codePoint <= 0x9F);
}

}  // namespace fft::formats
