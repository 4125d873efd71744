// fftconv as a user runs it: exit statuses, messages and output options.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "helpers.h"

namespace fft::integration {
namespace {

using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::StartsWith;

const std::string kUsageLine = "usage: fftconv -t events";

ProcessResult Fftconv(const std::vector<std::string>& args, const std::string& stdoutPath = "") {
    return RunProgram(kFftconvPath, args, stdoutPath);
}

TEST(Fftconv, AFileThatCannotBeOpenedIsOneLineNamingItAndExit1) {
    const std::string missing = ::testing::TempDir() + "/no-such-document.fft";
    const ProcessResult r = Fftconv({"-t", "events", missing});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fftconv: cannot open '" + missing + "': No such file or directory\n");

    const ProcessResult dir = Fftconv({"-t", "events", ::testing::TempDir()});
    EXPECT_EQ(dir.exitCode, 1);
    EXPECT_THAT(dir.err, HasSubstr("Is a directory"));
}

TEST(Fftconv, AModuleThatCannotBeLoadedIsOneLineNamingItAndExit1) {
    const ProcessResult r =
        Fftconv({"-t", "events", "--module", "/nonexistent/libother.so", kSamplePath});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith("fftconv: cannot load module '/nonexistent/libother.so': "));
    EXPECT_EQ(Lines(r.err).size(), 1u);
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* reason;  // part of the first stderr line
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class FftconvUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(FftconvUsage, IsAReasonAndTheUsageLineAndExit2) {
    const UsageCase& c = GetParam();
    std::vector<std::string> args = c.args;
    for (std::string& arg : args) {
        if (arg == "SAMPLE") arg = kSamplePath;
    }
    const ProcessResult r = Fftconv(args);
    EXPECT_EQ(r.exitCode, 2);
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_THAT(lines[0], StartsWith("fftconv: "));
    EXPECT_THAT(lines[0], HasSubstr(c.reason));
    EXPECT_THAT(lines[1], StartsWith(kUsageLine));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FftconvUsage,
    ::testing::Values(
        UsageCase{"NoArguments", {}, "missing -t"},
        UsageCase{"NoFile", {"-t", "events"}, "missing FILE"},
        UsageCase{"NoType", {"SAMPLE"}, "missing -t"},
        UsageCase{"OtherType", {"-t", "text", "SAMPLE"}, "only type is 'events'"},
        UsageCase{"TypeWithoutValue", {"SAMPLE", "-t"}, "-t needs a value"},
        UsageCase{"UnknownOption", {"-t", "events", "--verbose", "SAMPLE"}, "'--verbose'"},
        UsageCase{"TwoFiles", {"-t", "events", "SAMPLE", "SAMPLE"}, "exactly one FILE"},
        UsageCase{"BufferNotANumber", {"-t", "events", "--buffer-kb", "1k", "SAMPLE"}, "'1k'"},
        UsageCase{"BufferNegative", {"-t", "events", "--buffer-kb", "-1", "SAMPLE"}, "'-1'"},
        UsageCase{"BufferEmpty", {"-t", "events", "--buffer-kb=", "SAMPLE"}, "''"},
        UsageCase{"BufferTooLarge",
                  {"-t", "events", "--buffer-kb", "4294967296", "SAMPLE"},
                  "'4294967296'"},
        UsageCase{
            "BufferWithoutValue", {"-t", "events", "SAMPLE", "--buffer-kb"}, "needs a value"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Fftconv, HelpGoesToStdoutWithExit0) {
    for (const char* flag : {"--help", "-h"}) {
        const ProcessResult r = Fftconv({flag});
        EXPECT_EQ(r.exitCode, 0) << flag;
        EXPECT_EQ(r.err, "") << flag;
        EXPECT_THAT(r.out, StartsWith(kUsageLine)) << flag;
        for (const char* option : {"--stop-at-breaks", "--buffer-kb", "--show-user", "--module"}) {
            EXPECT_THAT(r.out, HasSubstr(option)) << flag;
        }
    }
}

TEST(Fftconv, BufferSizesDoNotChangeTheEvents) {
    const TempFile longDoc(LongDocument());
    for (const std::string& path : {kSamplePath, longDoc.path()}) {
        const ProcessResult byDefault = Fftconv({"-t", "events", path});
        ASSERT_EQ(byDefault.exitCode, 0) << byDefault.err;
        for (const char* kb : {"1", "0", "4294967295"}) {
            const ProcessResult sized = Fftconv({"-t", "events", "--buffer-kb", kb, path});
            EXPECT_EQ(sized.exitCode, 0) << kb << ": " << sized.err;
            EXPECT_EQ(sized.out, byDefault.out) << kb << " KB, " << path;
        }
        const ProcessResult stopped =
            Fftconv({"-t", "events", "--stop-at-breaks", "--buffer-kb=1", path});
        const ProcessResult stoppedByDefault = Fftconv({"-t", "events", "--stop-at-breaks", path});
        EXPECT_EQ(stopped.out, stoppedByDefault.out) << path;
    }
}

TEST(Fftconv, ShowUserPutsTheUserWordsOnEveryCallLine) {
    const ProcessResult plain = Fftconv({"-t", "events", kSamplePath});
    const ProcessResult shown = Fftconv({"-t", "events", "--show-user", kSamplePath});
    ASSERT_EQ(shown.exitCode, 0) << shown.err;
    const std::vector<std::string> plainLines = Lines(plain.out);
    ASSERT_FALSE(plainLines.empty());
    EXPECT_EQ(plainLines.front(), "user 0x00000001 0x46465443");

    const std::string suffix = " user 0x00000001 0x46465443";
    std::vector<std::string> stripped;
    for (const std::string& line : Lines(shown.out)) {
        const bool result = line.find(" -> ") != std::string::npos && line.rfind("break", 0) != 0;
        if (result) {
            EXPECT_THAT(line, ::testing::Not(HasSubstr(" user "))) << line;
            stripped.push_back(line);
        } else {
            EXPECT_THAT(line, EndsWith(suffix)) << line;
            stripped.push_back(line.substr(0, line.size() - suffix.size()));
        }
    }
    EXPECT_EQ(stripped, std::vector<std::string>(plainLines.begin() + 1, plainLines.end()));
}

TEST(Fftconv, AFailedWriteIsReportedWithExit1) {
    const ProcessResult r = Fftconv({"-t", "events", kSamplePath}, "/dev/full");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, StartsWith("fftconv: cannot write output: "));
}

}  // namespace
}  // namespace fft::integration
