// The text of a Python result, decoded from UTF-8 as it arrives in pieces of
// any size into units that widen as wider characters come; output that is
// not valid UTF-8 kept byte for byte. And a bytes result copied out whole.
#include "python/src/text_builder.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "python/src/result_buffer.h"
#include "vector_store.h"

namespace fft::python {
namespace {

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The code points of first and then of the ASCII text.
std::vector<uint32_t> Units(uint32_t first, const std::string& ascii) {
    std::vector<uint32_t> units = {first};
    units.insert(units.end(), ascii.begin(), ascii.end());
    return units;
}

struct Text {
    const char* what;
    std::string bytes;
    std::vector<uint32_t> codePoints;  // empty with valid false
    TextKind kind;
    bool valid;
};

const std::vector<Text>& Texts() {
    static const std::vector<Text> texts = {
        {"empty", "", {}, TextKind::Ascii, true},
        {"ascii",
         "Dear reader,\n",
         {'D', 'e', 'a', 'r', ' ', 'r', 'e', 'a', 'd', 'e', 'r', ',', '\n'},
         TextKind::Ascii,
         true},
        {"latin-1",
         Utf8(u8"caf\u00e9 \u00a0\u00ff"),
         {'c', 'a', 'f', 0xE9, ' ', 0xA0, 0xFF},
         TextKind::Latin1,
         true},
        {"two-byte past latin-1", Utf8(u8"\u0100x"), {0x100, 'x'}, TextKind::Ucs2, true},
        {"three-byte",
         Utf8(u8"a\u2011b\u2007\uffff"),
         {'a', 0x2011, 'b', 0x2007, 0xFFFF},
         TextKind::Ucs2,
         true},
        {"four-byte after narrower",
         Utf8(u8"\u00e9\u2011\U0001F600.\U0010FFFF"),
         {0xE9, 0x2011, 0x1F600, '.', 0x10FFFF},
         TextKind::Ucs4,
         true},
        // ASCII runs widened a block at a time: every byte lands in its unit.
        {"two-byte, then a long ASCII run",
         Utf8(u8"\u2011") + "Sixteen bytes at once, 0123456789!",
         Units(0x2011, "Sixteen bytes at once, 0123456789!"),
         TextKind::Ucs2,
         true},
        {"four-byte, then a long ASCII run",
         Utf8(u8"\U0001F600") + "Sixteen bytes at once, 0123456789!",
         Units(0x1F600, "Sixteen bytes at once, 0123456789!"),
         TextKind::Ucs4,
         true},
        {"lone continuation", Utf8(u8"ab\u2011") + "\x80", {}, TextKind::Ascii, false},
        {"overlong", "\xC0\xAF", {}, TextKind::Ascii, false},
        {"overlong three-byte", "\xE0\x9F\xBF", {}, TextKind::Ascii, false},
        {"surrogate", "x\xED\xA0\x80y", {}, TextKind::Ascii, false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {}, TextKind::Ascii, false},
        {"never a lead", "\xF5\x80\x80\x80", {}, TextKind::Ascii, false},
        {"cut at the end", Utf8(u8"\u00e9b") + "\xE2\x80", {}, TextKind::Ascii, false},
        {"lead without continuation", "\xC3(", {}, TextKind::Ascii, false},
    };
    return texts;
}

// Every text, whole, cut into two writes at every place, and one write per
// byte: valid ones give their code points in the narrowest kind that holds
// them, the others exactly the bytes written.
TEST(PythonTextBuilder, DecodesTextWrittenInAnyPieces) {
    for (const Text& text : Texts()) {
        std::vector<std::vector<std::string>> writings = {{text.bytes}};
        for (size_t cut = 1; cut < text.bytes.size(); ++cut) {
            writings.push_back({text.bytes.substr(0, cut), text.bytes.substr(cut)});
        }
        std::vector<std::string> bytewise;
        for (const char c : text.bytes) bytewise.emplace_back(1, c);
        writings.push_back(bytewise);

        for (size_t w = 0; w < writings.size(); ++w) {
            VectorStore store;
            TextBuilder builder(store, 0);
            for (const std::string& piece : writings[w]) {
                if (!piece.empty()) {
                    ASSERT_EQ(builder.Write(piece), 0);
                }
            }
            builder.End();
            ASSERT_EQ(builder.valid(), text.valid) << text.what << ", writing " << w;
            if (!text.valid) {
                EXPECT_EQ(builder.raw(), text.bytes) << text.what << ", writing " << w;
                continue;
            }
            EXPECT_EQ(builder.kind(), text.kind) << text.what;
            EXPECT_EQ(store.Text(builder.length()), text.codePoints) << text.what;
        }
    }
}

// Far past the first room (so it grows many times), widening twice on the
// way, with an expected size and without: every code point in its place.
TEST(PythonTextBuilder, GrowsAndWidensALargeTextWithoutLosingIt) {
    const std::string letters(size_t{3} << 20, 'a');
    const std::vector<std::string> pieces = {
        letters, Utf8(u8"\u00e9"), letters, Utf8(u8"\u2011"), letters, Utf8(u8"\U0001F600"), "\n"};
    std::vector<uint32_t> expected;
    for (const uint32_t c : {0xE9U, 0x2011U, 0x1F600U}) {
        expected.insert(expected.end(), letters.size(), 'a');
        expected.push_back(c);
    }
    expected.push_back('\n');
    for (const size_t room : {size_t{0}, size_t{10} << 20}) {
        VectorStore store;
        TextBuilder builder(store, room);
        for (const std::string& piece : pieces) ASSERT_EQ(builder.Write(piece), 0);
        builder.End();
        ASSERT_TRUE(builder.valid());
        EXPECT_EQ(builder.kind(), TextKind::Ucs4);
        EXPECT_TRUE(store.Text(builder.length()) == expected) << "room " << room;
    }
}

// Past the first mapping (so it grows) and past a release step: the copy
// byte for byte.
TEST(PythonResultBuffer, CopiesOutALargeResultWhole) {
    std::string all;
    ResultBuffer buffer(1000);
    for (uint32_t i = 0; all.size() < (size_t{9} << 20); ++i) {
        const std::string piece = "PK\x03\x04 " + std::to_string(i * 2654435761U) + "\n";
        ASSERT_EQ(buffer.Write(piece), 0);
        all += piece;
    }
    std::string bytes(buffer.size(), '\0');
    buffer.MoveBytes(bytes.data());
    EXPECT_TRUE(bytes == all);
}

}  // namespace
}  // namespace fft::python
