/*
 * Turns single EBCDIC bytes into UTF-8 through a table of 256 glyphs. Load fills the table by
 * running each byte through iconv on its own, keeps a result only if SingleCodePoint finds exactly
 * one character that is no control, and then checks two known positions before handing the page
 * out. WriterGlyphs derives a writer's table from the finished one.
 */
#include "formats/encoding/codepage.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fft::formats {
namespace {

// The code point of a UTF-8 sequence holding exactly one character, or
// nothing when it holds anything else.
std::optional<uint32_t> SingleCodePoint(std::string_view utf8) {
    if (utf8.empty()) return std::nullopt;
    const auto lead = static_cast<unsigned char>(utf8[0]);
    size_t length = 0;
    uint32_t value = 0;
    if (lead < 0x80) {
        length = 1;
        value = lead;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2;
        value = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3;
        value = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4;
        value = lead & 0x07u;
    } else {
        return std::nullopt;
    }
    // The lead byte fixes the whole length, so a cut sequence and a second character behind the
    // first are both refused here.
    if (utf8.size() != length) return std::nullopt;
    for (size_t i = 1; i < length; ++i) {
        const auto next = static_cast<unsigned char>(utf8[i]);
        if ((next & 0xC0) != 0x80) return std::nullopt;
        // Each continuation byte adds six bits: C2 A0 starts as 0x02 and becomes 0x02 << 6 | 0x20
        // = 0xA0.
        value = value << 6 | (next & 0x3Fu);
    }
    return value;
}

constexpr uint8_t kNumericSpace = 0xE1;
constexpr const char* kFigureSpace = "\xE2\x80\x87";  // U+2007

}  // namespace

Glyph Glyph::Of(std::string_view text) {
    Glyph glyph;
    glyph.size = static_cast<uint8_t>(std::min(text.size(), sizeof glyph.bytes));
    // An empty view may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (glyph.size != 0) std::memcpy(glyph.bytes, text.data(), glyph.size);
    return glyph;
}

// Load does not consult this list, so a page missing here still loads if iconv knows it and it
// passes the checks.
const std::vector<CodePageName>& KnownCodePages() {
    static const std::vector<CodePageName> pages = {
        {37, "IBM037"},    {273, "IBM273"},   {277, "IBM277"},   {278, "IBM278"}, {280, "IBM280"},
        {284, "IBM284"},   {285, "IBM285"},   {297, "IBM297"},   {500, "IBM500"}, {871, "IBM871"},
        {1047, "IBM1047"}, {1140, "IBM1140"}, {1141, "IBM1141"},
    };
    return pages;
}

std::string_view CodePageSourceName(CodePageSource source) {
    switch (source) {
        case CodePageSource::Document: return "document";
        case CodePageSource::Option: return "option";
        case CodePageSource::Default: break;
    }
    return "default";
}

std::string_view PlainPunctuation(std::string_view utf8) {
    if (utf8.size() < 2) return utf8;  // ASCII, or nothing
    if (utf8 == "\xC2\xA0" || utf8 == kFigureSpace) return " ";
    return utf8;
}

GlyphTable CodePage::WriterGlyphs(bool plain) const {
    // Works on a copy, so Decode keeps giving the unchanged text.
    GlyphTable glyphs = table_;
    if (plain) {
        for (Glyph& glyph : glyphs) glyph = Glyph::Of(PlainPunctuation(glyph.view()));
    }
    return glyphs;
}

std::string IconvName(uint32_t number) {
    // Room for "IBM", the ten digits of the largest uint32_t and the terminator: 14 bytes.
    char name[16];
    std::snprintf(name, sizeof name, "IBM%03u", number);
    return name;
}

std::optional<CodePage> CodePage::Load(uint32_t number, std::string& error) {
    const std::string name = IconvName(number);
    iconv_t cd = iconv_open("UTF-8", name.c_str());
    // iconv_open reports failure as -1 cast to the handle type, not as null.
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        error = "code page " + std::to_string(number) + " is not known to iconv as " + name + ": " +
                std::strerror(errno);
        return std::nullopt;
    }
    CodePage page;
    page.number_ = number;
    for (unsigned b = 0; b < 256; ++b) {
        char in = static_cast<char>(b);
        char out[16];
        char* inPtr = &in;
        char* outPtr = out;
        size_t inLeft = 1;
        size_t outLeft = sizeof out;
        iconv(cd, nullptr, nullptr, nullptr, nullptr);  // a fresh shift state per byte
        const size_t converted = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
        // Skipping leaves the slot as the empty Glyph it was created as, which is how a byte
        // decodes to nothing.
        if (converted == static_cast<size_t>(-1) || inLeft != 0) continue;
        // iconv lowers outLeft by what it wrote: 14 of 16 left means two bytes of text.
        const std::string_view text(out, sizeof out - outLeft);
        const std::optional<uint32_t> codePoint = SingleCodePoint(text);
        if (!codePoint || IsControl(*codePoint)) continue;
        page.table_[b] = Glyph::Of(text);  // one code point: at most four bytes
    }
    // Closed ahead of the check below, so that neither return leaks the descriptor.
    iconv_close(cd);
    // Every EBCDIC code page has its space at 0x40 and 'A' at 0xC1; an
    // ASCII-based one asked for by mistake would only give garbage.
    if (page.Decode(0x40) != " " || page.Decode(0xC1) != "A") {
        error =
            "code page " + std::to_string(number) + " (" + name + ") is not an EBCDIC code page";
        return std::nullopt;
    }
    // Replaces whatever iconv gave for this byte.
    page.table_[kNumericSpace] = Glyph::Of(kFigureSpace);
    return page;
}

}  // namespace fft::formats
