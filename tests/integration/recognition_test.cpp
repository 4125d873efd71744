// fftconv and inputs that are not Final-Form Text: the line that refuses
// one, with and without the hint for text, the batch around it, --force,
// the exit statuses, and the recognition in the json output.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "helpers.h"

namespace fft::integration {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

ProcessResult Fftconv(const std::vector<std::string>& args) {
    return RunProgram(kFftconvPath, args);
}

std::vector<uint8_t> Of(std::string_view text) {
    return std::vector<uint8_t>(text.begin(), text.end());
}

// 25 bytes of which 9 are neither EBCDIC text nor controls: the four
// spaces, the two line feeds, and "10." (0x31, 0x30, 0x2E).
const std::vector<uint8_t> kAsciiNotes = Of("Call Anna at 10.\nBuy tea\n");

// The start of a PNG file: binary, not text; 12 of its 24 bytes are other
// bytes (0x0A twice, and the nine zeros and the 0x01 of the sizes).
const std::vector<uint8_t> kPng = {0x89, 'P',  'N',  'G',  0x0D, 0x0A, 0x1A, 0x0A,
                                   0x00, 0x00, 0x00, 0x0D, 'I',  'H',  'D',  'R',
                                   0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00, 0xC8};

// EBCDIC "Hi", a carriage return, "A".
const std::vector<uint8_t> kDocument = {0xC8, 0x89, 0x0D, 0xC1};

struct RefusalCase {
    const char* name;
    std::vector<uint8_t> bytes;
    const char* reason;  // after "fftconv: 'PATH' "
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class FftconvRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(FftconvRefusal, IsOneLineNamingItAndExit1AndForceConvertsIt) {
    const TempDir dir;
    const std::string input = dir.Put("notes.txt", GetParam().bytes);
    const ProcessResult r = Fftconv({input});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fftconv: '" + input + "' " + GetParam().reason + "\n");

    const ProcessResult forced = Fftconv({"--force", "-t", "events", input});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_EQ(forced.err, "");
    EXPECT_THAT(forced.out, HasSubstr("read -> -1"));
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, FftconvRefusal,
    ::testing::Values(
        RefusalCase{"Ascii", kAsciiNotes,
                    "does not look like Final-Form Text but like ASCII text (36% of its 25 bytes "
                    "are neither EBCDIC text nor FFT controls): was it transferred from the host "
                    "in text mode instead of binary? --force converts it anyway"},
        RefusalCase{"Utf8", Of("Grüße, Anna\n"),
                    "does not look like Final-Form Text but like UTF-8 text (21% of its 14 bytes "
                    "are neither EBCDIC text nor FFT controls): was it transferred from the host "
                    "in text mode instead of binary? --force converts it anyway"},
        RefusalCase{"Binary", kPng,
                    "does not look like Final-Form Text (50% of its 24 bytes are neither EBCDIC "
                    "text nor FFT controls); --force converts it anyway"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(FftconvRecognition, ARefusedInputInABatchIsLeftOutAndTheOthersConverted) {
    const TempDir dir;
    const std::string first = dir.Put("in/first.fft", kDocument);
    const std::string notes = dir.Put("in/notes.fft", kAsciiNotes);
    const std::string last = dir.Put("in/last.fft", kDocument);
    const std::string out = dir.path() + "/out";

    const ProcessResult r = Fftconv({"-q", "-o", out, first, notes, last});
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 1u) << r.err;
    EXPECT_THAT(lines[0], HasSubstr("'" + notes + "' does not look like Final-Form Text"));
    EXPECT_TRUE(fs::exists(out + "/first.txt"));
    EXPECT_FALSE(fs::exists(out + "/notes.txt"));
    EXPECT_TRUE(fs::exists(out + "/last.txt"));

    const ProcessResult forced = Fftconv({"-q", "--force", "-o", out, first, notes, last});
    EXPECT_EQ(forced.exitCode, 0) << forced.err;
    EXPECT_TRUE(fs::exists(out + "/notes.txt"));
}

TEST(FftconvRecognition, StandardInputIsRecognisedToo) {
    const TempDir dir;
    const std::string notes = dir.Put("notes.txt", kAsciiNotes);
    ProgramIo io;
    io.stdinPath = notes;
    const ProcessResult r = RunProgram(kFftconvPath, {"-"}, io);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("fftconv: '-' does not look like Final-Form Text but like ASCII"));
}

TEST(FftconvRecognition, AnEmptyInputIsAnEmptyDocument) {
    const TempFile empty({});
    const ProcessResult r = Fftconv({"-t", "events", empty.path()});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_THAT(r.out, HasSubstr("break 2 0 -> 0"));
}

// json reports the recognition under --force as well, where it is the
// only trace that an input was not taken for FFT.
TEST(FftconvRecognition, JsonHasLooksLikeFftAndTheShare) {
    const TempDir dir;
    const std::string document = dir.Put("doc.fft", kDocument);
    const std::string notes = dir.Put("notes.txt", kAsciiNotes);
    const std::string png = dir.Put("image.png", kPng);

    const ProcessResult r = Fftconv({"-q", "-t", "json", "--force", document, notes, png});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 3u) << r.out;
    struct Expected {
        bool looksLikeFft;
        double share;
    };
    const Expected expected[] = {{true, 0}, {false, 9.0 / 25}, {false, 12.0 / 24}};
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto object = nlohmann::ordered_json::parse(lines[i]);
        EXPECT_EQ(object["looksLikeFft"], expected[i].looksLikeFft) << lines[i];
        EXPECT_DOUBLE_EQ(object["nonFftShare"].get<double>(), expected[i].share) << lines[i];
        // Right after the file type, before the code page and the text.
        std::vector<std::string> keys;
        for (const auto& item : object.items()) keys.push_back(item.key());
        ASSERT_GE(keys.size(), 5u);
        EXPECT_EQ(keys[2], "looksLikeFft");
        EXPECT_EQ(keys[3], "nonFftShare");
        EXPECT_EQ(keys[4], "codePage");
    }

    const ProcessResult plain = Fftconv({"-t", "json", document});
    ASSERT_EQ(plain.exitCode, 0) << plain.err;
    EXPECT_THAT(plain.out, HasSubstr(R"("looksLikeFft":true,"nonFftShare":0.0,)"));
}

}  // namespace
}  // namespace fft::integration
