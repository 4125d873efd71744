// fftconv's text options through the real module: --line-ends (which sets
// option 113 unless join), --plain and decimal --codepage numbers.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "helpers.h"

namespace fft::integration {
namespace {

using ::testing::HasSubstr;

ProcessResult Fftconv(const std::vector<std::string>& args) {
    return RunProgram(kFftconvPath, args);
}

// "A" and so on in code page 037.
constexpr uint8_t kA = 0xC1, kB = 0xC2, kC = 0xC3, kD = 0xC4, kE = 0xC5, kF = 0xC6;
constexpr uint8_t kSpace = 0x40, kLineEnd = 0x15, kLineEnd0C = 0x0C, kReturn = 0x0D;
constexpr uint8_t kSyllableHyphen = 0xCA, kRequiredHyphen = 0x60, kPageEnd = 0x3A;

// A line end at the start of a paragraph, after a blank, after a word
// (0x0C, the other line-end byte), after a syllable hyphen, after a
// required hyphen and before a page end.
const std::vector<uint8_t> kLineEnds = {
    kLineEnd,        kA,       kSpace, kLineEnd,        kB,       kLineEnd0C, kC,
    kSyllableHyphen, kLineEnd, kD,     kRequiredHyphen, kLineEnd, kE,         kLineEnd,
    kPageEnd,        kF,       kReturn};

struct ModeCase {
    const char* mode;
    std::string text;
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.mode; }

class FftconvLineEnds : public ::testing::TestWithParam<ModeCase> {};

TEST_P(FftconvLineEnds, TextAndJsonTextFollowTheMode) {
    const TempFile doc(kLineEnds);
    const ProcessResult text = Fftconv({"--line-ends", GetParam().mode, doc.path()});
    ASSERT_EQ(text.exitCode, 0) << text.err;
    EXPECT_EQ(text.out, GetParam().text);
    const ProcessResult json = Fftconv({"-t", "json", "--line-ends", GetParam().mode, doc.path()});
    ASSERT_EQ(json.exitCode, 0) << json.err;
    EXPECT_EQ(nlohmann::json::parse(json.out)["text"], GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(Modes, FftconvLineEnds,
                         ::testing::Values(ModeCase{"join",
                                                    "A BCD-E\fF\n"},
                                           ModeCase{"space",
                                                    "A B CD-E\fF\n"},
                                           ModeCase{"newline",
                                                    "\nA \nB\nC-\nD-\nE\n\fF\n"}),
                         [](const auto& param) { return std::string(param.param.mode); });

TEST(FftconvLineEnds, SpaceIsTheDefault) {
    const TempFile doc(kLineEnds);
    const ProcessResult byDefault = Fftconv({doc.path()});
    EXPECT_EQ(byDefault.exitCode, 0) << byDefault.err;
    EXPECT_EQ(byDefault.out, Fftconv({"--line-ends", "space", doc.path()}).out);
}

// Only join leaves option 113 unset: its events have no special 2, and
// they are the others' less exactly those lines.
TEST(FftconvLineEnds, JoinIsTheEventsWithoutTheLineEnds) {
    const TempFile doc(kLineEnds);
    const std::vector<std::string> join =
        Lines(Fftconv({"-t", "events", "--line-ends", "join", doc.path()}).out);
    for (const char* mode : {"space", "newline"}) {
        std::vector<std::string> reported =
            Lines(Fftconv({"-t", "events", "--line-ends", mode, doc.path()}).out);
        EXPECT_EQ(std::count(reported.begin(), reported.end(), "special 2"), 6) << mode;
        std::erase(reported, "special 2");
        EXPECT_EQ(reported, join) << mode;
    }
    EXPECT_EQ(std::count(join.begin(), join.end(), "special 2"), 0);
}

TEST(FftconvLineEnds, AnotherModeIsBadUsage) {
    const ProcessResult r = Fftconv({"--line-ends", "crlf", kSamplePath});
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_THAT(r.err, HasSubstr("--line-ends"));
}

TEST(FftconvPlain, WritesAsciiForTheSpecialSpacesAndTheHyphenIsAlwaysAscii) {
    // P, required hyphen, 200, required space (0x41), a, numeric space, b.
    const TempFile doc({0xD7, kRequiredHyphen, 0xF2, 0xF0, 0xF0, 0x41, 0x81, 0xE1, 0x82});
    EXPECT_EQ(Fftconv({"--plain", doc.path()}).out, "P-200 a b\n");
    EXPECT_EQ(Fftconv({doc.path()}).out,
              "P-200\xC2\xA0"
              "a\xE2\x80\x87"
              "b\n");
    EXPECT_THAT(Fftconv({"-t", "html", "--plain", doc.path()}).out, HasSubstr(">P-200 a b</p>"));
}

// Code page numbers are decimal, whatever zeros lead them.
TEST(FftconvCodePage, NumbersAreDecimal) {
    // 0xAD is Y acute in code page 37 and '[' in 1047.
    const TempFile doc({0xAD});
    struct Case {
        const char* number;
        const char* text;
    };
    for (const Case& c : {Case{"37", "\xC3\x9D\n"}, Case{"037", "\xC3\x9D\n"},
                          Case{"0037", "\xC3\x9D\n"}, Case{"1047", "[\n"}, Case{"01047", "[\n"}}) {
        const ProcessResult r = Fftconv({"--codepage", c.number, doc.path()});
        EXPECT_EQ(r.exitCode, 0) << c.number << ": " << r.err;
        EXPECT_EQ(r.out, c.text) << c.number;
    }
    for (const char* bad : {"0x25", "37k", "-37", ""}) {
        const ProcessResult r = Fftconv({"--codepage", bad, doc.path()});
        EXPECT_EQ(r.exitCode, 2) << bad;
        EXPECT_THAT(r.err, HasSubstr("not a code page number")) << bad;
    }
}

}  // namespace
}  // namespace fft::integration
