// fftconv's text options through the real module: --line-ends (which sets
// option 113 unless join), --plain, and --codepage: decimal numbers, or
// the code page each document names.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <thread>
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
                                                    "\nA \nB\nC-\nD-\nE\n\fF\n"},
                                           // Short lines: kept, as newline keeps
                                           // them, less the line end before any
                                           // text, which prints no line.
                                           ModeCase{"auto", "A \nB\nC-\nD-\nE\n\fF\n"}),
                         [](const auto& param) { return std::string(param.param.mode); });

TEST(FftconvLineEnds, AutoIsTheDefault) {
    const TempFile doc(kLineEnds);
    const ProcessResult byDefault = Fftconv({doc.path()});
    EXPECT_EQ(byDefault.exitCode, 0) << byDefault.err;
    EXPECT_EQ(byDefault.out, Fftconv({"--line-ends", "auto", doc.path()}).out);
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

// The same text bytes in a document that names codePage: 0x6A and 0x4A are
// o and A with diaereses in code page 273, n with tilde and '[' in 284,
// a broken bar and a cent sign in 37.
std::vector<uint8_t> Naming(uint16_t codePage) {
    return {0x2B,
            0xD1,
            0x06,
            0x01,
            0x04,
            0x65,
            static_cast<uint8_t>(codePage >> 8),
            static_cast<uint8_t>(codePage & 0xFF),
            kF,
            0x6A,
            kSpace,
            0x4A};
}
const std::vector<uint8_t> kNamingNone = {kF, 0x6A, kSpace, 0x4A};
const std::string kIn273 = "F\xC3\xB6 \xC3\x84\n";
const std::string kIn284 = "F\xC3\xB1 [\n";
const std::string kIn37 = "F\xC2\xA6 \xC2\xA2\n";

TEST(FftconvCodePage, EachInputIsDecodedWithTheCodePageItNames) {
    const TempDir dir;
    const std::string german = dir.Put("in/german.fft", Naming(273));
    const std::string spanish = dir.Put("in/spanish.fft", Naming(284));
    const std::string none = dir.Put("in/none.fft", kNamingNone);
    for (const char* jobs : {"1", "3"}) {
        const ProcessResult r = Fftconv({"-q", "-j", jobs, german, spanish, none});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, kIn273 + kIn284 + kIn37) << jobs;
        EXPECT_EQ(r.err, "") << jobs;
    }

    // Standard input, and a FIFO that a worker copies when its turn comes.
    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << ReadFile(spanish); });
    ProgramIo io;
    io.stdinPath = german;
    const ProcessResult streams = RunProgram(kFftconvPath, {"-q", "-", fifo, none}, io);
    writer.join();
    EXPECT_EQ(streams.exitCode, 0) << streams.err;
    EXPECT_EQ(streams.out, kIn273 + kIn284 + kIn37);
    io.stdinPath = spanish;
    EXPECT_EQ(RunProgram(kFftconvPath, {"-"}, io).out, kIn284);

    // A folder walked into an output folder.
    const std::string out = dir.path() + "/out";
    const ProcessResult walked = Fftconv({"-q", "-r", "-o", out, dir.path() + "/in"});
    EXPECT_EQ(walked.exitCode, 0) << walked.err;
    EXPECT_EQ(ReadFile(out + "/german.txt"), kIn273);
    EXPECT_EQ(ReadFile(out + "/spanish.txt"), kIn284);
    EXPECT_EQ(ReadFile(out + "/none.txt"), kIn37);
}

TEST(FftconvCodePage, ACodePageGivenOverridesTheDocuments) {
    const TempFile german(Naming(273));
    const TempFile spanish(Naming(284));
    EXPECT_EQ(Fftconv({"--codepage", "37", german.path(), spanish.path()}).out, kIn37 + kIn37);
    EXPECT_EQ(Fftconv({"--codepage", "284", german.path()}).out, kIn284);
    EXPECT_EQ(Fftconv({"--codepage", "auto", german.path(), spanish.path()}).out, kIn273 + kIn284);
}

TEST(FftconvCodePage, ANamedCodePageThatIsNotKnownIsToldAndTheTextDecodedWith37) {
    const TempFile unknown(Naming(65000));
    const TempFile german(Naming(273));
    const ProcessResult r = Fftconv({"-q", unknown.path(), german.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, kIn37 + kIn273);
    EXPECT_EQ(r.err, "fftconv: '" + unknown.path() +
                         "' names code page 65000, which is not a known EBCDIC code page; "
                         "converted with code page 37\n");
    // Nothing to tell when the code page is given, or for the events,
    // which are the bytes and not their text.
    EXPECT_EQ(Fftconv({"--codepage", "37", unknown.path()}).err, "");
    EXPECT_EQ(Fftconv({"-t", "events", unknown.path()}).err, "");
}

struct SourceCase {
    const char* name;
    std::vector<uint8_t> document;
    std::vector<std::string> options;
    int codePage;
    const char* source;
};

void PrintTo(const SourceCase& c, std::ostream* out) { *out << c.name; }

class FftconvCodePageJson : public ::testing::TestWithParam<SourceCase> {};

TEST_P(FftconvCodePageJson, TellsTheCodePageAndWhereItCameFrom) {
    const SourceCase& c = GetParam();
    const TempFile doc(c.document);
    std::vector<std::string> args = {"-t", "json"};
    args.insert(args.end(), c.options.begin(), c.options.end());
    args.push_back(doc.path());
    const ProcessResult r = Fftconv(args);
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto object = nlohmann::json::parse(r.out);
    EXPECT_EQ(object["codePage"], c.codePage);
    EXPECT_EQ(object["codePageSource"], c.source);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, FftconvCodePageJson,
    ::testing::Values(SourceCase{"Named", Naming(273), {}, 273, "document"},
                      // 37 named is the document's, though it is the default too.
                      SourceCase{"Named37", Naming(37), {}, 37, "document"},
                      SourceCase{"NoneNamed", kNamingNone, {}, 37, "default"},
                      SourceCase{"NamedUnknown", Naming(65000), {}, 37, "default"},
                      SourceCase{"Given", Naming(273), {"--codepage", "500"}, 500, "option"},
                      SourceCase{
                          "GivenAsTheDefault", kNamingNone, {"--codepage", "37"}, 37, "option"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace fft::integration
