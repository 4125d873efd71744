// Text output: each rule of the text format over scripted routine calls,
// and the code pages against iconv itself.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <iconv.h>

#include <optional>
#include <string>
#include <vector>

#include "formats/encoding/codepage.h"
#include "formats/text/text_writer.h"
#include "writer_harness.h"

namespace fft::formatstest {
namespace {

// Checks the text format two ways. Short scripts of characters, specials and breaks are run
// through a writer by RunWriter and the returned bytes compared with exact expected strings, and
// single bytes are compared with what a direct iconv call makes of them. Page loads a code page
// once and keeps it in a static list, because the writer options hold only a pointer to it. Text
// joins the two: it takes a script and a code page number and gives back the output. The last
// tests check which code page numbers load and what reason a refused one leaves.
const formats::CodePage& Page(uint32_t number) {
    static std::vector<formats::CodePage> loaded;
    for (const formats::CodePage& page : loaded) {
        if (page.number() == number) return page;
    }
    std::string error;
    std::optional<formats::CodePage> page = formats::CodePage::Load(number, error);
    EXPECT_TRUE(page) << error;
    // Callers keep references into this vector, so it must not move its elements. The room
    // reserved here holds that true for up to 32 different pages; a larger number of pages in one
    // run needs a larger reserve.
    loaded.reserve(32);
    loaded.push_back(std::move(*page));
    return loaded.back();
}

// A call the script makes: char, special or break.
struct Call {
    char kind;  // 'c', 's' or 'b'
    // Wider than a byte on purpose: a case can pass a code such as 0x1C1, which must be dropped
    // and not cut down to 0xC1, the letter A.
    uint32_t value;
};

// The harness makes its own opening and closing calls around the script, so an expected string
// also shows that those add no bytes. A script without break 2 gets no final newline.
std::string Text(const std::vector<Call>& calls, uint32_t codePage = 37) {
    formats::WriterOptions options;
    options.codePage = &Page(codePage);
    return RunWriter(formats::Format::Text, options, [&](formats::DocumentWriter& w) {
        for (const Call& call : calls) {
            if (call.kind == 'c') w.EmitChar(call.value);
            if (call.kind == 's') w.EmitSpecial(call.value);
            if (call.kind == 'b') w.EmitBreak(call.value, 0);
        }
    });
}

struct TextCase {
    // Becomes part of the test's name through the generator at the end of the list, so it must be
    // unique and hold letters, digits or underscores only.
    const char* name;
    std::vector<Call> calls;
    std::string expected;
};

class TextRules : public ::testing::TestWithParam<TextCase> {};

TEST_P(TextRules, WriteExactlyTheseBytes) {
    EXPECT_EQ(Text(GetParam().calls), GetParam().expected);
}

// The break 2 cases fix when a final newline is added: when there is output and its last byte is
// not already a newline. "A" becomes "A\n", "A\n" stays as it is, empty output stays empty, and a
// form feed counts as unfinished and becomes "\f\n". Special 2 writes nothing here, so newlines
// come from breaks alone.
INSTANTIATE_TEST_SUITE_P(
    Cases, TextRules,
    ::testing::Values(
        TextCase{"Letters", {{'c', 0xC1}, {'c', 0x81}, {'c', 0xF1}, {'b', 2}}, "Aa1\n"},
        TextCase{"Space", {{'c', 0x40}, {'b', 2}}, " \n"},
        TextCase{"NumericSpaceIsFigureSpace", {{'c', 0xE1}}, "\xE2\x80\x87"},
        TextCase{"ControlBytesAreLeftOut",
                 {{'c', 0xFF}, {'c', 0x25}, {'c', 0x15}, {'c', 0x00}, {'c', 0x07}, {'c', 0xC1}},
                 "A"},
        TextCase{"CharacterCodesAboveAByteAreLeftOut", {{'c', 0x1C1}, {'c', 0xC1}}, "A"},
        TextCase{"Special1IsATab", {{'s', 1}}, "\t"},
        TextCase{"Special3IsNothing", {{'c', 0xC1}, {'s', 3}, {'c', 0xC2}}, "AB"},
        TextCase{"Special4IsAFormFeed", {{'s', 4}}, "\f"},
        TextCase{"Special6IsANoBreakSpace", {{'s', 6}}, "\xC2\xA0"},
        TextCase{"Special7IsAHyphen", {{'s', 7}}, "-"},
        TextCase{"Specials8To10AndOthersAreNothing",
                 {{'s', 8}, {'s', 9}, {'s', 10}, {'s', 0}, {'s', 2}, {'s', 5}, {'s', 11}},
                 ""},
        TextCase{"Break1IsANewline", {{'c', 0xC1}, {'b', 1}, {'b', 1}, {'c', 0xC2}}, "A\n\nB"},
        TextCase{"Break2AddsTheMissingFinalNewline", {{'c', 0xC1}, {'b', 2}}, "A\n"},
        TextCase{"Break2AfterANewlineAddsNone", {{'c', 0xC1}, {'b', 1}, {'b', 2}}, "A\n"},
        TextCase{"Break2OnEmptyOutputAddsNone", {{'s', 3}, {'b', 2}}, ""},
        TextCase{"Break2AfterAFormFeedAddsOne", {{'s', 4}, {'b', 2}}, "\f\n"},
        TextCase{"OtherBreakKindsAreNothing", {{'b', 0}, {'b', 3}}, ""}),
    [](const auto& param) { return std::string(param.param.name); });

// None of these calls carries text, so fonts, tab stops, sections, properties and even a reported
// failure must leave the output empty.
TEST(TextOutput, OtherCallsWriteNothing) {
    formats::WriterOptions options;
    options.codePage = &Page(37);
    const std::string out =
        RunWriter(formats::Format::Text, options, [](formats::DocumentWriter& w) {
            w.SetFontHeight(24);
            w.AddTabStop(TabStopRecord{1, 0, 0x20, 1440});
            w.StartSection(0, 0, 0);
            w.ReportFailure(9);
            w.SetFontId(3);
            w.SetLineHeight(3, 240, 0, 0);
            w.SetCharSet(FFT_SPECIAL_CHARSET);
            w.SetProperty(8, 2, 1, 0);
        });
    EXPECT_EQ(out, "");
}

// What iconv itself makes of one byte, or nothing.
std::optional<std::string> IconvByte(const char* from, uint8_t b) {
    iconv_t cd = iconv_open("UTF-8", from);
    // iconv_open signals failure with -1 cast to its handle type, not with a null pointer.
    if (cd == reinterpret_cast<iconv_t>(-1)) return std::nullopt;
    char in = static_cast<char>(b);
    char out[16];
    // iconv moves the pointers and lowers the counts it is given, so it gets copies, and the start
    // of out stays known.
    char* inPtr = &in;
    char* outPtr = out;
    size_t inLeft = 1;
    size_t outLeft = sizeof out;
    const size_t n = iconv(cd, &inPtr, &inLeft, &outPtr, &outLeft);
    iconv_close(cd);
    if (n == static_cast<size_t>(-1)) return std::nullopt;
    // outLeft is the room still free, so the difference is the length written: a three-byte
    // character leaves 13 of 16 and gives a string of 3.
    return std::string(out, sizeof out - outLeft);
}

// The Unicode code point of a one-character UTF-8 string.
uint32_t CodePointOf(const std::string& s) {
    // Goes through unsigned char because plain char may be signed, and a byte such as 0xE2 would
    // then widen with its high bits set.
    const auto b = [&](size_t i) {
        return static_cast<uint32_t>(static_cast<unsigned char>(s[i]));
    };
    // The length alone picks the form, so s must hold exactly one character and must not be empty;
    // the caller checks for empty first. For C2 A2 the two-byte form gives 0x02 << 6 | 0x22 =
    // 0xA2, and for E2 80 87 the three-byte form gives 0x2007.
    if (s.size() == 1) return b(0);
    if (s.size() == 2) return (b(0) & 0x1F) << 6 | (b(1) & 0x3F);
    if (s.size() == 3) return (b(0) & 0x0F) << 12 | (b(1) & 0x3F) << 6 | (b(2) & 0x3F);
    return (b(0) & 0x07) << 18 | (b(1) & 0x3F) << 12 | (b(2) & 0x3F) << 6 | (b(3) & 0x3F);
}

class CodePages : public ::testing::TestWithParam<uint32_t> {};

// Every byte of every document text goes through the writer exactly as
// iconv decodes it, less the control characters, with 0xE1 as U+2007.
TEST_P(CodePages, AgreeWithIconvOnEveryByte) {
    const uint32_t number = GetParam();
    const std::string name = formats::IconvName(number);
    for (unsigned b = 0; b < 256; ++b) {
        const std::optional<std::string> decoded = IconvByte(name.c_str(), static_cast<uint8_t>(b));
        std::string expected;
        // Tested before iconv's answer is looked at, because the writer's figure space replaces
        // the character iconv gives for this byte.
        if (b == 0xE1) {
            expected = "\xE2\x80\x87";
        } else if (decoded && !decoded->empty() && !formats::IsControl(CodePointOf(*decoded))) {
            expected = *decoded;
        }
        // Each byte gets a writer of its own, so nothing carries over from the byte before. Bytes
        // that iconv cannot decode, or decodes to a control character, are expected to give an
        // empty string.
        EXPECT_EQ(Text({{'c', b}}, number), expected) << "code page " << number << ", byte " << b;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, CodePages, ::testing::Values(37u, 500u));

// A plain TEST, which does not use the CodePages fixture: these run once under the suite name
// CodePages, while the parameterised ones run under Cases/CodePages.
TEST(CodePages, DifferWhereTheirTablesDiffer) {
    // 0x4A is the cent sign in 37 and the left bracket in 500; 0x9F is the
    // euro sign in 1140 and the generic currency sign in 37.
    EXPECT_EQ(Text({{'c', 0x4A}}, 37), "\xC2\xA2");
    EXPECT_EQ(Text({{'c', 0x4A}}, 500), "[");
    EXPECT_EQ(Text({{'c', 0x9F}}, 1140), "\xE2\x82\xAC");
    EXPECT_EQ(Text({{'c', 0x9F}}, 37), "\xC2\xA4");
}

// Being in the known list is not what decides whether a page loads. A number fails when it cannot
// be loaded at all or when its page is not EBCDIC, and each failure leaves its own reason in
// error.
TEST(CodePages, EveryKnownPageLoadsAndAnUnknownOneIsAReason) {
    for (const formats::CodePageName& known : formats::KnownCodePages()) {
        std::string error;
        EXPECT_TRUE(formats::CodePage::Load(known.number, error)) << known.number << ": " << error;
        EXPECT_EQ(formats::IconvName(known.number), known.iconvName);
    }
    std::string error;
    EXPECT_FALSE(formats::CodePage::Load(99999, error));
    EXPECT_THAT(error, ::testing::HasSubstr("99999"));
    // Known to iconv, but ASCII-based.
    EXPECT_FALSE(formats::CodePage::Load(437, error));
    EXPECT_THAT(error, ::testing::HasSubstr("not an EBCDIC code page"));
    // Not in the list, but EBCDIC: accepted.
    EXPECT_TRUE(formats::CodePage::Load(1148, error)) << error;
}

}  // namespace
}  // namespace fft::formatstest
