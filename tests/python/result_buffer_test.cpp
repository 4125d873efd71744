// The output held for a Python result: UTF-8 counted as it arrives in pieces
// of any size, then copied or decoded into units of the str's width, the
// pages given back as they are read.
#include "python/src/result_buffer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace fft::python {
namespace {

std::string Utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

template <typename Unit>
std::vector<uint32_t> Decoded(ResultBuffer& buffer) {
    std::vector<Unit> units(buffer.tally().codePoints());
    buffer.MoveDecoded(units.data(), sizeof(Unit));
    return {units.begin(), units.end()};
}

std::vector<uint32_t> DecodedIn(ResultBuffer& buffer, size_t unitSize) {
    switch (unitSize) {
        case 1: return Decoded<uint8_t>(buffer);
        case 2: return Decoded<uint16_t>(buffer);
        default: return Decoded<uint32_t>(buffer);
    }
}

struct Text {
    const char* what;
    std::string bytes;
    std::vector<uint32_t> codePoints;  // empty with valid false
    bool valid;
};

const std::vector<Text>& Texts() {
    static const std::vector<Text> texts = {
        {"empty", "", {}, true},
        {"ascii",
         "Dear reader,\n",
         {'D', 'e', 'a', 'r', ' ', 'r', 'e', 'a', 'd', 'e', 'r', ',', '\n'},
         true},
        {"latin-1", Utf8(u8"caf\u00e9 \u00a0\u00ff"), {'c', 'a', 'f', 0xE9, ' ', 0xA0, 0xFF}, true},
        {"two-byte past latin-1", Utf8(u8"\u0100x"), {0x100, 'x'}, true},
        {"three-byte", Utf8(u8"a\u2011b\u2007\uffff"), {'a', 0x2011, 'b', 0x2007, 0xFFFF}, true},
        {"four-byte", Utf8(u8"\U0001F600.\U0010FFFF"), {0x1F600, '.', 0x10FFFF}, true},
        {"lone continuation", "ab\x80", {}, false},
        {"overlong", "\xC0\xAF", {}, false},
        {"overlong three-byte", "\xE0\x9F\xBF", {}, false},
        {"surrogate", "\xED\xA0\x80", {}, false},
        {"past U+10FFFF", "\xF4\x90\x80\x80", {}, false},
        {"never a lead", "\xF5\x80\x80\x80", {}, false},
        {"cut at the end", "ab\xE2\x80", {}, false},
        {"lead without continuation", "\xC3(", {}, false},
    };
    return texts;
}

// Every text, whole and cut into two writes at every place, and into one
// write per byte: the same tally, and valid texts decode to their code
// points in the width their widest one needs.
TEST(PythonResultBuffer, TalliesAndDecodesTextWrittenInAnyPieces) {
    for (const Text& text : Texts()) {
        std::vector<std::vector<std::string>> writings = {{text.bytes}};
        for (size_t cut = 1; cut < text.bytes.size(); ++cut) {
            writings.push_back({text.bytes.substr(0, cut), text.bytes.substr(cut)});
        }
        std::vector<std::string> bytewise;
        for (const char c : text.bytes) bytewise.emplace_back(1, c);
        writings.push_back(bytewise);

        for (size_t w = 0; w < writings.size(); ++w) {
            ResultBuffer buffer(0, true);
            for (const std::string& piece : writings[w]) {
                if (!piece.empty()) {
                    ASSERT_EQ(buffer.Write(piece), 0);
                }
            }
            ASSERT_EQ(buffer.bytes(), text.bytes) << text.what;
            ASSERT_EQ(buffer.tally().valid(), text.valid) << text.what << ", writing " << w;
            if (!text.valid) continue;
            EXPECT_EQ(buffer.tally().codePoints(), text.codePoints.size()) << text.what;
            uint32_t widest = 0;
            for (const uint32_t c : text.codePoints) {
                if (c >= 0x80) widest = std::max(widest, c);
            }
            EXPECT_EQ(buffer.tally().widest(), widest) << text.what;
            const size_t unitSize = widest > 0xFFFF ? 4 : widest > 0xFF ? 2 : 1;
            EXPECT_EQ(DecodedIn(buffer, unitSize), text.codePoints) << text.what;
        }
    }
}

// Past the first mapping (so it grows) and past a release step, with
// sequences of every length across each step's end: every code point in
// its place, and the plain copy byte for byte.
TEST(PythonResultBuffer, MovesOutALargeResultWhole) {
    const std::vector<std::string> pieces = {"plain text ", Utf8(u8"\u00e9"), Utf8(u8"\u2011"),
                                             Utf8(u8"\U0001F600"), "\n"};
    std::string all;
    std::vector<uint32_t> expected;
    const std::vector<uint32_t> pieceCodePoints = {0, 0xE9, 0x2011, 0x1F600, '\n'};
    ResultBuffer decoded(0, true);
    ResultBuffer copied(1000, false);
    for (size_t i = 0; all.size() < (size_t{9} << 20); ++i) {
        const std::string& piece = pieces[i % pieces.size()];
        // A single odd byte now and then shifts the sequences against the steps.
        const std::string write = i % 7 == 0 ? piece + "x" : piece;
        ASSERT_EQ(decoded.Write(write), 0);
        ASSERT_EQ(copied.Write(write), 0);
        all += write;
        if (i % pieces.size() == 0) {
            for (const char c : piece) expected.push_back(static_cast<unsigned char>(c));
        } else {
            expected.push_back(pieceCodePoints[i % pieces.size()]);
        }
        if (i % 7 == 0) expected.push_back('x');
    }
    ASSERT_TRUE(decoded.tally().valid());
    ASSERT_EQ(decoded.tally().codePoints(), expected.size());
    EXPECT_EQ(decoded.tally().widest(), 0x1F600U);
    EXPECT_TRUE(Decoded<uint32_t>(decoded) == expected);

    std::string bytes(copied.size(), '\0');
    copied.MoveBytes(bytes.data());
    EXPECT_TRUE(bytes == all);
}

}  // namespace
}  // namespace fft::python
