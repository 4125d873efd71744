// Recognising Final-Form Text: the accepted and refused inputs, the share
// of other bytes as counted around control sequences and at the edges of
// the sample, and the line that refuses an input.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "host/fft_recogniser.h"

namespace fft::hosttest {
namespace {

using Bytes = std::vector<uint8_t>;
using host::TextKind;

Bytes Of(std::string_view text) { return Bytes(text.begin(), text.end()); }

Bytes Join(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

Bytes Repeat(const Bytes& part, size_t size) {
    Bytes out;
    while (out.size() < size) out.insert(out.end(), part.begin(), part.end());
    out.resize(size);
    return out;
}

Bytes Random(size_t size, unsigned seed) {
    std::mt19937 engine(seed);
    Bytes out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(engine() & 0xFF);
    return out;
}

host::Recognition Recognise(const Bytes& bytes) { return host::RecogniseFft(bytes); }

// EBCDIC "Dear Sir" and "Total": letters and a space, all text.
const Bytes kDearSir = {0xC4, 0x85, 0x81, 0x99, 0x40, 0xE2, 0x89, 0x99};
const Bytes kTotal = {0xE3, 0x96, 0xA3, 0x81, 0x93};
const Bytes kCarriageReturn = {0x0D};
const Bytes kLineEnd = {0x15};

// A tab-stop definition and a font change, whose parameters are binary:
// mostly bytes below 0x40 that would count as other bytes if the
// sequences were not stepped over by their length bytes.
const Bytes kTabStops = {0x2B, 0xD2, 0x0B, 0x01, 0x00, 0x00, 0x00,
                         0x08, 0x00, 0x00, 0x18, 0x00, 0x00, 0x28};
const Bytes kFont = {0x2B, 0xD1, 0x07, 0x05, 0x00, 0x01, 0x00, 0x78, 0x00};

struct InputCase {
    const char* name;
    Bytes bytes;
    bool looksLikeFft;
    TextKind kind;
};

void PrintTo(const InputCase& c, std::ostream* out) { *out << c.name; }

class Recognition : public ::testing::TestWithParam<InputCase> {};

TEST_P(Recognition, TellsFftFromOtherFiles) {
    const InputCase& c = GetParam();
    const host::Recognition r = Recognise(c.bytes);
    EXPECT_EQ(r.looksLikeFft, c.looksLikeFft) << "share " << r.otherShare;
    EXPECT_EQ(r.kind, c.kind);
    if (c.looksLikeFft) {
        EXPECT_LE(r.otherShare, host::kMaxOtherShare);
    } else if (c.kind == TextKind::Other) {
        EXPECT_GT(r.otherShare, 2 * host::kMaxOtherShare) << "refused only just";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, Recognition,
    ::testing::Values(
        // A valid empty document.
        InputCase{"Empty", {}, true, TextKind::Other},
        InputCase{"Letter", Repeat(Join({kDearSir, kLineEnd, kTotal, kCarriageReturn}), 3000), true,
                  TextKind::Other},
        // Half of its bytes are parameters below 0x40.
        InputCase{"SequencesWithBinaryParameters",
                  Repeat(Join({kTabStops, kDearSir, kFont, kTotal, kCarriageReturn}), 5000), true,
                  TextKind::Other},
        // A document of nothing but blanks: 0x40 is '@' in ASCII.
        InputCase{"BlankPage", Join({Bytes(2000, 0x40), kCarriageReturn}), true, TextKind::Other},
        InputCase{"AsciiLetter",
                  Of("Dear Ms Smith,\n\nThank you for your letter of 3 June. The figures\r\n"
                     "for the second quarter are attached (see table 2).\n\tRegards, J.\n"),
                  false, TextKind::Ascii},
        // Letters only: every byte is EBCDIC text, but it reads as ASCII.
        InputCase{"AsciiWithoutBlanks", Of("QuarterlyReportSecondQuarter"), false, TextKind::Ascii},
        InputCase{"Utf8Latin", Repeat(Of("Grüße aus Zürich, Straße 5: très bien.\n"), 4000), false,
                  TextKind::Utf8},
        // Every byte 0x80 or above: no other bytes at all, refused as UTF-8.
        InputCase{"Utf8Cjk", Repeat(Of("日本語のテキストです。"), 3000), false, TextKind::Utf8},
        InputCase{"Png",
                  Join({{0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D},
                        Of("IHDR"),
                        Random(4096, 1)}),
                  false, TextKind::Other},
        InputCase{"Zip",
                  Join({{'P', 'K', 0x03, 0x04, 0x14, 0x00, 0x00, 0x00, 0x08, 0x00},
                        Of("report.txt"),
                        Random(4096, 2)}),
                  false, TextKind::Other},
        InputCase{"Pdf",
                  Join({Of("%PDF-1.4\n%\xE2\xE3\xCF\xD3\n1 0 obj\n<</Length 4096"
                           "/Filter/FlateDecode>>\nstream\n"),
                        Random(4096, 3), Of("\nendstream\nendobj\n%%EOF\n")}),
                  false, TextKind::Other},
        InputCase{"Random64KiB", Random(host::kRecognitionSample, 4), false, TextKind::Other},
        InputCase{"Random4KiB", Random(4096, 5), false, TextKind::Other}));

struct ShareCase {
    const char* name;
    Bytes bytes;
    double share;
};

void PrintTo(const ShareCase& c, std::ostream* out) { *out << c.name; }

class OtherShare : public ::testing::TestWithParam<ShareCase> {};

TEST_P(OtherShare, CountsTheBytesThatAreNeitherTextNorControls) {
    EXPECT_DOUBLE_EQ(Recognise(GetParam().bytes).otherShare, GetParam().share);
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, OtherShare,
    ::testing::Values(
        // Every single-byte control the read loop acts on, 0x23 included.
        ShareCase{"Controls",
                  {0x05, 0x06, 0x09, 0x0C, 0x0D, 0x15, 0x16, 0x1A, 0x23, 0x36, 0x38, 0x39, 0x3A},
                  0},
        ShareCase{"TextEdges", {0x40, 0x41, 0x60, 0xCA, 0xFF}, 0},
        // 0x00, 0x3F and the ASCII line feed and space are none of them.
        ShareCase{"OtherLowBytes", {0x00, 0xC1, 0x3F, 0xC2, 0x0A, 0xC3, 0x20, 0xC4}, 0.5},
        // 0x2B D3 05: five more bytes, skipped whatever they hold.
        ShareCase{"SequenceSkipped", {0x2B, 0xD3, 0x05, 0x01, 0x00, 0x0A, 0x3F, 0xC1}, 0},
        // The sequence ends where its length says: the 0x00 after it counts.
        ShareCase{"ByteAfterSequence", {0x2B, 0xD3, 0x02, 0x01, 0x00, 0xC1, 0xC2, 0xC3}, 0.125},
        // A length of 0 or 1 opens no sequence: the 0x2B counts, and what
        // follows is looked at byte by byte.
        ShareCase{"LengthZero", {0x2B, 0xD3, 0x00, 0x00, 0xC1, 0xC2, 0xC3, 0xC4}, 0.375},
        ShareCase{"LengthOne", {0x2B, 0xD3, 0x01, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5}, 0.25},
        // A document may end inside a header or its parameters.
        ShareCase{"HeaderCutOff", {0xC1, 0xC2, 0x2B, 0xD1}, 0},
        ShareCase{"ParametersCutOff", {0xC1, 0x2B, 0xD2, 0x20, 0x01, 0x00}, 0}));

TEST(OtherShare, TheLimitItselfIsAccepted) {
    // One other byte in 20 is exactly the limit; one in 19 is above it.
    const Bytes atLimit = Join({{0x00}, Bytes(19, 0xC1)});
    const Bytes above = Join({{0x00}, Bytes(18, 0xC1)});
    EXPECT_TRUE(Recognise(atLimit).looksLikeFft);
    EXPECT_FALSE(Recognise(above).looksLikeFft);
}

TEST(RecognitionSample, OnlyTheFirst64KiBAreLookedAt) {
    const Bytes document = Repeat(Join({kDearSir, kLineEnd}), host::kRecognitionSample);
    const host::Recognition r = Recognise(Join({document, Bytes(100000, 0x00)}));
    EXPECT_TRUE(r.looksLikeFft);
    EXPECT_EQ(r.sampled, host::kRecognitionSample);
    EXPECT_EQ(r.otherShare, 0);

    // A sequence that reaches past the sample still counts whole.
    const Bytes start = Join({Bytes(host::kRecognitionSample - 3, 0xC1), {0x2B, 0xD3, 0xFF}});
    EXPECT_EQ(Recognise(Join({start, Bytes(300, 0x00)})).otherShare, 0);

    // UTF-8 text cut inside a character at the end of the sample: 65536 is
    // not a multiple of the three bytes of each character.
    const Bytes cjk = Repeat(Of("日本語"), host::kRecognitionSample + 30);
    EXPECT_EQ(Recognise(cjk).kind, TextKind::Utf8);
}

// Every document of the expected-output corpus and the sample is taken for
// FFT, except those made of bytes that real documents do not hold.
TEST(RecognitionCorpus, DocumentsPassExceptTheOddBytesOne) {
    namespace fs = std::filesystem;
    const fs::path source = FFT_SOURCE_DIR;
    const std::set<std::string> refused = {"text.fft"};  // 0x00 and 0x3F on purpose
    std::vector<fs::path> documents = {source / "samples" / "sample.fft"};
    for (const auto& entry : fs::directory_iterator(source / "tests" / "corpus")) {
        if (entry.path().extension() == ".fft") documents.push_back(entry.path());
    }
    ASSERT_GT(documents.size(), 20u);
    for (const fs::path& path : documents) {
        std::ifstream in(path, std::ios::binary);
        const Bytes bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const host::Recognition r = Recognise(bytes);
        EXPECT_EQ(r.looksLikeFft, refused.count(path.filename().string()) == 0)
            << path << ": share " << r.otherShare;
    }
}

// The code page a document names: the first sequence of class 0xD1 and
// function 0x01 whose length byte gives both of its words (a character
// set number, then the code page number, big-endian).
Bytes CharSet(uint16_t codePage) {
    const auto high = static_cast<uint8_t>(codePage >> 8);
    const auto low = static_cast<uint8_t>(codePage & 0xFF);
    return {0x2B, 0xD1, 0x06, 0x01, 0x04, 0x65, high, low};
}

struct NamedCase {
    const char* name;
    Bytes bytes;
    std::optional<uint16_t> codePage;
};

void PrintTo(const NamedCase& c, std::ostream* out) { *out << c.name; }

class NamedCodePage : public ::testing::TestWithParam<NamedCase> {};

TEST_P(NamedCodePage, IsTheFirstSequenceThatGivesOne) {
    EXPECT_EQ(Recognise(GetParam().bytes).namedCodePage, GetParam().codePage);
}

INSTANTIATE_TEST_SUITE_P(
    Documents, NamedCodePage,
    ::testing::Values(
        NamedCase{"None", Join({kTabStops, kDearSir, kFont, kTotal}), std::nullopt},
        NamedCase{"AfterOtherSequences", Join({kTabStops, kFont, kDearSir, CharSet(273), kTotal}),
                  273},
        NamedCase{"FirstWins", Join({CharSet(284), kDearSir, CharSet(273)}), 284},
        // Longer than the two words: the first two are taken.
        NamedCase{
            "LongerSequence",
            Join({Bytes{0x2B, 0xD1, 0x08, 0x01, 0x04, 0x65, 0x01, 0x1C, 0x00, 0x00}, kDearSir}),
            284},
        // Too short for the code page: stepped over by its length, so the
        // bytes it does not span are not read as its words.
        NamedCase{"ShortOneSteppedOver",
                  Join({Bytes{0x2B, 0xD1, 0x04, 0x01, 0x04, 0x65}, Bytes{0x01, 0x11}, kDearSir,
                        CharSet(297)}),
                  297},
        // Another function of the class, or the function in another class.
        NamedCase{"OtherFunction", Join({Bytes{0x2B, 0xD1, 0x06, 0x05, 0x00, 0x01, 0x01, 0x11}}),
                  std::nullopt},
        NamedCase{"OtherClass", Join({Bytes{0x2B, 0xD2, 0x06, 0x01, 0x00, 0x01, 0x01, 0x11}}),
                  std::nullopt},
        // Inside another sequence's parameters it is no sequence.
        NamedCase{"InsideParameters", Join({Bytes{0x2B, 0xD3, 0x0A, 0x01}, CharSet(273), kDearSir}),
                  std::nullopt},
        // Cut off by the end of the input before its code page word.
        NamedCase{"CutOff", Join({kDearSir, Bytes{0x2B, 0xD1, 0x06, 0x01, 0x04, 0x65, 0x01}}),
                  std::nullopt}));

TEST(NamedCodePage, ASequencePastTheSampleIsNotSeen) {
    const Bytes text = Repeat(Join({kDearSir, kLineEnd}), host::kRecognitionSample);
    EXPECT_EQ(Recognise(Join({text, CharSet(273)})).namedCodePage, std::nullopt);
    // Its words must lie inside the sample too.
    const Bytes lastBytes = Bytes(host::kRecognitionSample - 6, 0xC1);
    EXPECT_EQ(Recognise(Join({lastBytes, CharSet(273)})).namedCodePage, std::nullopt);
    EXPECT_EQ(
        Recognise(Join({Bytes(host::kRecognitionSample - 8, 0xC1), CharSet(273)})).namedCodePage,
        273);
}

struct LineCase {
    const char* name;
    host::Recognition recognition;
    const char* line;
    const char* forceFlag = nullptr;  // the default's when null
};

void PrintTo(const LineCase& c, std::ostream* out) { *out << c.name; }

class RefusalLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(RefusalLine, NamesTheInputAndWhy) {
    const LineCase& c = GetParam();
    EXPECT_EQ(c.forceFlag == nullptr ? host::RefusalLine("notes.txt", c.recognition)
                                     : host::RefusalLine("notes.txt", c.recognition, c.forceFlag),
              c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RefusalLine,
    ::testing::Values(
        LineCase{"Binary",
                 {false, 0.3125, TextKind::Other, host::kRecognitionSample, {}},
                 "'notes.txt' does not look like Final-Form Text (31% of its first 64 KiB are "
                 "neither EBCDIC text nor FFT controls); --force converts it anyway"},
        // Below 10% one decimal, so a share just above 5% does not read as 5%.
        LineCase{"SmallShareOfAShortFile",
                 {false, 0.0537, TextKind::Other, 1200, {}},
                 "'notes.txt' does not look like Final-Form Text (5.4% of its 1200 bytes are "
                 "neither EBCDIC text nor FFT controls); --force converts it anyway"},
        LineCase{"Ascii",
                 {false, 0.214, TextKind::Ascii, 9725, {}},
                 "'notes.txt' does not look like Final-Form Text but like ASCII text (21% of its "
                 "9725 bytes are neither EBCDIC text nor FFT controls): was it transferred from "
                 "the host in text mode instead of binary? --force converts it anyway"},
        LineCase{"Utf8",
                 {false, 0, TextKind::Utf8, host::kRecognitionSample, {}},
                 "'notes.txt' does not look like Final-Form Text but like UTF-8 text (0% of its "
                 "first 64 KiB are neither EBCDIC text nor FFT controls): was it transferred "
                 "from the host in text mode instead of binary? --force converts it anyway"},
        LineCase{"OneByte",
                 {false, 1, TextKind::Other, 1, {}},
                 "'notes.txt' does not look like Final-Form Text (100% of its one byte is "
                 "neither EBCDIC text nor FFT controls); --force converts it anyway"},
        // A front end that forces otherwise names its own way, in both shapes.
        LineCase{"BinaryWithAnotherFlag",
                 {false, 1, TextKind::Other, 1, {}},
                 "'notes.txt' does not look like Final-Form Text (100% of its one byte is "
                 "neither EBCDIC text nor FFT controls); force=True converts it anyway",
                 "force=True"},
        LineCase{"AsciiWithAnotherFlag",
                 {false, 0.214, TextKind::Ascii, 9725, {}},
                 "'notes.txt' does not look like Final-Form Text but like ASCII text (21% of its "
                 "9725 bytes are neither EBCDIC text nor FFT controls): was it transferred from "
                 "the host in text mode instead of binary? force=True converts it anyway",
                 "force=True"}));

}  // namespace
}  // namespace fft::hosttest
