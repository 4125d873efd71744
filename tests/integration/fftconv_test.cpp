// fftconv as a user runs it: exit statuses, messages, output options, and
// batches with good and bad inputs.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "helpers.h"

namespace fft::integration {
namespace {

namespace fs = std::filesystem;
using ::testing::EndsWith;
using ::testing::HasSubstr;
using ::testing::MatchesRegex;
using ::testing::StartsWith;

constexpr int kNobody = 65534;
// A stand-in module that changes a file once it has read its input (see
// changing_module.cpp).
const std::string kChangingModulePath = FFT_CHANGING_MODULE_PATH;

ProcessResult Fftconv(const std::vector<std::string>& args, const std::string& stdoutPath = "") {
    return RunProgram(kFftconvPath, args, stdoutPath);
}

ProcessResult FftconvWithInput(const std::vector<std::string>& args, const std::string& stdinPath) {
    ProgramIo io;
    io.stdinPath = stdinPath;
    return RunProgram(kFftconvPath, args, io);
}

// Every regular file under root, by relative path, with its contents.
std::map<std::string, std::string> Tree(const std::string& root) {
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(root)) {
        if (entry.is_regular_file()) {
            files[fs::relative(entry.path(), root).string()] = ReadFile(entry.path().string());
        }
    }
    return files;
}

// A few distinct documents: the sample, the long document, two small ones
// of their own, and one whose outputs are larger than what a batch holds in
// memory for standard output.
std::vector<std::vector<uint8_t>> Documents() {
    std::vector<uint8_t> large;
    for (int i = 0; i < 16; ++i) {
        const std::vector<uint8_t> part = LongDocument();
        large.insert(large.end(), part.begin(), part.end());
    }
    return {ReadBytes(kSamplePath),
            LongDocument(),
            {0xC1, 0xC2, 0x0D, 0xC3},
            {0x2B, 0xD1, 0x03, 0x8A, 0xC8, 0x89, 0x3A, 0xF1},
            large};
}

TEST(Fftconv, AnInputThatCannotBeOpenedIsOneLineNamingItAndExit1) {
    const std::string missing = ::testing::TempDir() + "/no-such-document.fft";
    const ProcessResult r = Fftconv({missing});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fftconv: cannot open '" + missing + "': No such file or directory\n");

    const ProcessResult dir = Fftconv({"-t", "events", ::testing::TempDir()});
    EXPECT_EQ(dir.exitCode, 1);
    EXPECT_EQ(dir.err, "fftconv: cannot open '" + ::testing::TempDir() + "': Is a directory\n");

    const ProcessResult device = Fftconv({"/dev/null"});
    EXPECT_EQ(device.exitCode, 1);
    EXPECT_EQ(device.err, "fftconv: cannot open '/dev/null': not a regular file\n");
}

// A name may hold a newline or a terminal control: each failure is still
// one line, the name escaped as ls shows it.
TEST(Fftconv, ANameWithANewlineIsOneLinePerFailure) {
    const TempDir dir;
    const std::string good = dir.Put("good.fft", ReadBytes(kSamplePath));
    const std::string newline = dir.path() + "/no\nsuch.fft";
    const std::string control = dir.path() + "/esc\x1B[2Jape\xFF.fft";
    const ProcessResult r = Fftconv({"-o", dir.path() + "/out", newline, good, control});
    EXPECT_EQ(r.exitCode, 1);
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 3u) << r.err;
    EXPECT_EQ(lines[0],
              "fftconv: cannot open '" + dir.path() + "/no\\nsuch.fft': No such file or directory");
    EXPECT_EQ(lines[1], "fftconv: cannot open '" + dir.path() +
                            "/esc\\033[2Jape\\377.fft': No such file or directory");
    EXPECT_THAT(lines[2], StartsWith("fftconv: converted 1, failed 2, "));
}

// The office packages are streamed into their output: no temporary file,
// so a TMPDIR that is not there changes nothing, for them as for text, and
// the folder there is left empty.
TEST(Fftconv, OfficePackagesNeedNoTemporaryFolder) {
    const TempDir dir;
    const std::string missing = dir.path() + "/no-such-folder";
    const std::string tmp = dir.path() + "/tmp";
    fs::create_directories(tmp);
    // Through env, so that only fftconv sees the folder.
    const auto withTmpdir = [](const std::string& folder, const std::string& format) {
        return RunProgram("/usr/bin/env",
                          {"TMPDIR=" + folder, kFftconvPath, "-q", "-t", format, kSamplePath});
    };
    for (const char* format : {"docx", "odt", "text"}) {
        const ProcessResult plain = Fftconv({"-q", "-t", format, kSamplePath});
        ASSERT_EQ(plain.exitCode, 0) << plain.err;
        for (const std::string& folder : {missing, tmp}) {
            const ProcessResult r = withTmpdir(folder, format);
            EXPECT_EQ(r.exitCode, 0) << format << " " << folder << ": " << r.err;
            EXPECT_EQ(r.out, plain.out) << format << " " << folder;
        }
    }
    EXPECT_TRUE(fs::is_empty(tmp));
}

// The module takes a failed read for the end of the document; fftconv
// must not report such a file as converted.
TEST(Fftconv, AFileWhoseReadsFailIsAFailureNotAnEmptyDocument) {
    const ProcessResult r = Fftconv({"/proc/self/mem"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "fftconv: cannot read '/proc/self/mem': Input/output error\n");
}

TEST(Fftconv, AModuleThatCannotBeLoadedIsOneLineNamingItAndExit1) {
    const ProcessResult r = Fftconv({"--module", "/nonexistent/libother.so", kSamplePath});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_THAT(r.err, StartsWith("fftconv: cannot load module '/nonexistent/libother.so': "));
    EXPECT_EQ(Lines(r.err).size(), 1u);
}

// FFTFILTER_MODULE names the module when --module does not, as it does
// for the Python package; --module still wins, and an empty value is unset.
TEST(Fftconv, FftfilterModuleNamesTheModuleUnlessModuleIsGiven) {
    const auto withModule = [](const std::string& value, std::vector<std::string> args) {
        args.insert(args.begin(), {"FFTFILTER_MODULE=" + value, kFftconvPath});
        return RunProgram("/usr/bin/env", args);
    };
    const ProcessResult named = withModule("/nonexistent/libenv.so", {"-q", kSamplePath});
    EXPECT_EQ(named.exitCode, 1);
    EXPECT_THAT(named.err, StartsWith("fftconv: cannot load module '/nonexistent/libenv.so': "));
    const ProcessResult overridden =
        withModule("/nonexistent/libenv.so", {"--module", "/nonexistent/libarg.so", kSamplePath});
    EXPECT_THAT(overridden.err, StartsWith("fftconv: cannot load module '/nonexistent/libarg.so': "));
    const ProcessResult empty = withModule("", {"-q", kSamplePath});
    EXPECT_EQ(empty.exitCode, 0) << empty.err;
    const ProcessResult version = withModule("/nonexistent/libenv.so", {"--version"});
    EXPECT_THAT(version.out, HasSubstr("module: cannot load module '/nonexistent/libenv.so'"));
}

struct UsageCase {
    const char* name;
    std::vector<std::string> args;
    const char* reason;  // part of the first stderr line
};

void PrintTo(const UsageCase& c, std::ostream* out) { *out << c.name; }

class FftconvUsage : public ::testing::TestWithParam<UsageCase> {};

TEST_P(FftconvUsage, ReasonHelpAndExit2) {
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
    EXPECT_EQ(lines[1], "Run 'fftconv --help' for the options.");
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FftconvUsage,
    ::testing::Values(
        UsageCase{"OtherFormat", {"-t", "rtf", "SAMPLE"}, "rtf"},
        UsageCase{"FormatWithoutValue", {"SAMPLE", "-t"}, "--to"},
        UsageCase{"UnknownOption", {"--verbose", "SAMPLE"}, "--verbose"},
        UsageCase{"BufferNotANumber", {"--buffer-kb", "1k", "SAMPLE"}, "1k"},
        UsageCase{"BufferNegative", {"--buffer-kb", "-1", "SAMPLE"}, "--buffer-kb"},
        UsageCase{"BufferTooLarge", {"--buffer-kb", "4294967296", "SAMPLE"}, "4294967296"},
        UsageCase{"NoWorkers", {"-j", "0", "SAMPLE"}, "--jobs"},
        UsageCase{"UnknownCodePage", {"--codepage", "99999", "SAMPLE"}, "99999"},
        UsageCase{"StandardInputTwice", {"-", "-"}, "only once"},
        UsageCase{"EmptyOutputName", {"-o", "", "SAMPLE"}, "--output needs a file or folder"},
        UsageCase{"OutputExtensionOfNoFormat", {"-o", "out.rtf", "SAMPLE"}, "'.rtf'"},
        UsageCase{"NullWithoutAFileList", {"-0", "SAMPLE"}, "-0 needs --files-from"},
        UsageCase{
            "IncludeWithoutRecursive", {"--include", "*.fft", "SAMPLE"}, "--include needs -r"},
        UsageCase{"IncludeWithAFolder",
                  {"-r", "--include", "a/*.fft", "SAMPLE"},
                  "matched against file names"},
        UsageCase{"FileListAndInputBothStandardInput",
                  {"--files-from", "-", "-"},
                  "both an input and the file list"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(Fftconv, HelpAndVersionGoToStdoutWithExit0) {
    for (const char* flag : {"--help", "-h"}) {
        const ProcessResult r = Fftconv({flag});
        EXPECT_EQ(r.exitCode, 0) << flag;
        EXPECT_EQ(r.err, "") << flag;
        for (const char* option :
             {"--to", "--output", "--codepage", "--list-codepages", "--buffer-kb",
              "--stop-at-breaks", "--line-ends", "--plain", "--with-events", "--show-user",
              "--module", "--jobs", "--files-from", "--quiet", "--version"}) {
            EXPECT_THAT(r.out, HasSubstr(option)) << flag;
        }
    }
    const ProcessResult version = Fftconv({"--version"});
    EXPECT_EQ(version.exitCode, 0);
    EXPECT_THAT(version.out, StartsWith("fftconv "));
    const std::vector<std::string> lines = Lines(version.out);
    ASSERT_EQ(lines.size(), 4u) << version.out;
    EXPECT_THAT(lines[1], StartsWith("module: /"));
    EXPECT_THAT(lines[1], HasSubstr("libfftfilter.so, built "));
    EXPECT_THAT(lines[2],
                MatchesRegex("zlib: [0-9][0-9.]* \\(docx and odt are deflated with it\\)"));
    EXPECT_THAT(lines[3], MatchesRegex("pdf: HarfBuzz [0-9][0-9.]*; Liberation Mono Regular and "
                                       "Bold found; sRGB profile found"));
}

// Where fontconfig finds no Liberation Mono, --version says so with the
// line a PDF conversion fails with, naming the package.
TEST(Fftconv, VersionTellsAMissingFont) {
    const TempDir dir;
    const std::string config = dir.path() + "/fonts.conf";
    {
        std::ofstream out(config);
        out << "<fontconfig><cachedir>" << dir.path() << "/cache</cachedir></fontconfig>\n";
    }
    const ProcessResult r =
        RunProgram("/usr/bin/env", {"FONTCONFIG_FILE=" + config, kFftconvPath, "--version"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.out, HasSubstr("\npdf: HarfBuzz "));
    EXPECT_THAT(r.out, HasSubstr("; no font Liberation Mono Regular is installed (Debian package "
                                 "fonts-liberation2); sRGB profile found\n"));
}

TEST(Fftconv, ListsTheCodePages) {
    const ProcessResult r = Fftconv({"--list-codepages"});
    EXPECT_EQ(r.exitCode, 0);
    const std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 13u) << r.out;
    EXPECT_EQ(lines.front(), "37    IBM037");
    EXPECT_EQ(lines.back(), "1141  IBM1141");
}

TEST(Fftconv, ListsTheFormats) {
    const ProcessResult r = Fftconv({"--list-formats"});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(r.out, "text\nhtml\njson\nmarkdown\nevents\ndocx\nodt\npdf\n");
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
    const ProcessResult r = Fftconv({kSamplePath}, "/dev/full");
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "fftconv: cannot write standard output: No space left on device\n");
}

TEST(Fftconv, StandardInputIsReadLikeAFile) {
    for (const char* format : {"text", "events"}) {
        const ProcessResult fromFile = Fftconv({"-t", format, kSamplePath});
        ASSERT_EQ(fromFile.exitCode, 0) << fromFile.err;
        const ProcessResult dash = FftconvWithInput({"-t", format, "-"}, kSamplePath);
        EXPECT_EQ(dash.exitCode, 0) << dash.err;
        EXPECT_EQ(dash.out, fromFile.out) << format;
        // No input at all, and standard input is not a terminal.
        const ProcessResult none = FftconvWithInput({"-t", format}, kSamplePath);
        EXPECT_EQ(none.exitCode, 0) << none.err;
        EXPECT_EQ(none.out, fromFile.out) << format;
    }
}

TEST(Fftconv, OneInputAndAnOutputFileWritesThatFileOnly) {
    const TempDir dir;
    const std::string out = dir.path() + "/sample.txt";
    const ProcessResult r = Fftconv({"-o", out, kSamplePath});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(out), Fftconv({kSamplePath}).out);
    // Nothing else, in particular no temporary file, is left beside it.
    EXPECT_EQ(Tree(dir.path()).size(), 1u);
    struct stat info {};
    ASSERT_EQ(::stat(out.c_str(), &info), 0);
    const mode_t mask = ::umask(0);
    ::umask(mask);
    EXPECT_EQ(info.st_mode & 0777, 0666 & ~mask);

    // An older output of that name is replaced whole, and nothing else is
    // left beside it either.
    std::ofstream(out) << "an older output";
    const ProcessResult again = Fftconv({"-o", out, kSamplePath});
    EXPECT_EQ(again.exitCode, 0) << again.err;
    EXPECT_EQ(ReadFile(out), Fftconv({kSamplePath}).out);
    EXPECT_EQ(Tree(dir.path()).size(), 1u);
}

TEST(Fftconv, WithoutToTheOutputsExtensionNamesTheFormat) {
    const TempDir dir;
    struct Case {
        const char* name;
        const char* format;  // what the name asks for
    };
    for (const Case& c : {Case{"a.docx", "docx"}, Case{"a.htm", "html"}, Case{"a.html", "html"},
                          Case{"a.MD", "markdown"}, Case{"a.json", "json"}, Case{"a.odt", "odt"},
                          Case{"a.events", "events"}, Case{"a.PDF", "pdf"}, Case{"a.txt", "text"},
                          Case{"a", "text"},
                          Case{".a", "text"}}) {
        const std::string out = dir.path() + "/" + c.name;
        const ProcessResult r = Fftconv({"-o", out, kSamplePath});
        ASSERT_EQ(r.exitCode, 0) << c.name << ": " << r.err;
        EXPECT_EQ(r.err, "") << c.name;
        const std::string expected = dir.path() + "/expected";
        ASSERT_EQ(Fftconv({"-t", c.format, "-o", expected, kSamplePath}).exitCode, 0);
        const std::string written = ReadFile(out);
        if (std::string(c.format) == "docx" || std::string(c.format) == "odt") {
            // A package, whose zip entries carry their times.
            EXPECT_EQ(written.substr(0, 2), "PK") << c.name;
            EXPECT_EQ(written.size(), ReadFile(expected).size()) << c.name;
        } else {
            EXPECT_EQ(written, ReadFile(expected)) << c.name;
        }
    }
    // -t names the format; an extension of another is one warning line.
    const std::string html = dir.path() + "/b.html";
    const ProcessResult told = Fftconv({"-t", "text", "-o", html, kSamplePath});
    EXPECT_EQ(told.exitCode, 0);
    EXPECT_EQ(told.err, "fftconv: warning: '" + html +
                            "' has the extension of html, but -t asks for text: writing text\n");
    EXPECT_EQ(ReadFile(html), Fftconv({kSamplePath}).out);
}

TEST(Fftconv, AnOutputFileInAFolderThatIsNotThereIsAFailure) {
    const TempDir dir;
    const std::string out = dir.path() + "/new/sample.txt";
    const ProcessResult r = Fftconv({"-o", out, kSamplePath});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "fftconv: cannot write '" + out + "': No such file or directory\n");
    EXPECT_FALSE(fs::exists(dir.path() + "/new"));
    // A batch makes its folder, and the folders below it.
    const ProcessResult batch = Fftconv({"-q", "-o", dir.path() + "/new/batch/", kSamplePath});
    EXPECT_TRUE(fs::exists(dir.path() + "/new/batch/sample.txt")) << batch.err;
}

TEST(Fftconv, NeverOverwritesItsInput) {
    const TempDir dir;
    const std::string input = dir.Put("doc.txt", ReadBytes(kSamplePath));
    const ProcessResult r = Fftconv({"-o", dir.path(), input});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_THAT(r.err, HasSubstr("is the input"));
    EXPECT_EQ(ReadBytes(input), ReadBytes(kSamplePath));
}

// Reads a FIFO to its end on a thread of its own, so that fftconv's open
// of it completes. When fftconv replaced the FIFO instead, Take gives up
// after 5 s.
class FifoReader {
   public:
    explicit FifoReader(const std::string& path)
        : node_(::open(path.c_str(), O_PATH | O_CLOEXEC)), thread_([this, path] {
              text_ = ReadFile(path);
              done_.store(true);
          }) {}
    ~FifoReader() {
        Take();
        if (node_ >= 0) ::close(node_);
    }
    FifoReader(const FifoReader&) = delete;
    FifoReader& operator=(const FifoReader&) = delete;
    std::string Take() {
        if (!thread_.joinable()) return text_;
        for (int i = 0; i < 500 && !done_.load(); ++i) ::usleep(10000);
        if (!done_.load() && node_ >= 0) {
            // Nobody came: an empty writer ends the read.
            const std::string self = "/proc/self/fd/" + std::to_string(node_);
            const int writer = ::open(self.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) ::close(writer);
        }
        thread_.join();
        return text_;
    }

   private:
    int node_;
    std::string text_;
    std::atomic<bool> done_{false};
    std::thread thread_;
};

bool IsCharacterDevice(const std::string& path) {
    struct stat info {};
    return ::lstat(path.c_str(), &info) == 0 && S_ISCHR(info.st_mode);
}

// An output path that holds a device, a FIFO or a link to one is written
// in place; only regular files are replaced.
TEST(FftconvOutputs, DevicesAndFifosAreWrittenInPlaceNeverReplaced) {
    const TempDir dir;
    const std::string text = Fftconv({kSamplePath}).out;
    // As root a fault would replace /dev/null itself: a twin of it in the
    // test's folder goes first, and /dev/null only once the twin is kept.
    const std::string twin = dir.path() + "/null";
    if (::mknod(twin.c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0) {
        const ProcessResult r = Fftconv({"-o", twin, kSamplePath});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        ASSERT_TRUE(IsCharacterDevice(twin)) << "the device node was replaced";
    }
    const ProcessResult devNull = Fftconv({"-o", "/dev/null", kSamplePath});
    EXPECT_EQ(devNull.exitCode, 0) << devNull.err;
    EXPECT_TRUE(IsCharacterDevice("/dev/null"));

    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    FifoReader reader(fifo);
    const ProcessResult r = Fftconv({"-o", fifo, kSamplePath});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(reader.Take(), text);

    // In a folder: planned outputs that exist as a FIFO and as a link to
    // /dev/null.
    const std::string out = dir.path() + "/out";
    fs::create_directories(out);
    ASSERT_EQ(::mkfifo((out + "/a.txt").c_str(), 0600), 0);
    ASSERT_EQ(::symlink("/dev/null", (out + "/b.txt").c_str()), 0);
    const std::string a = dir.Put("in/a.fft", ReadBytes(kSamplePath));
    const std::string b = dir.Put("in/b.fft", LongDocument());
    FifoReader fromFolder(out + "/a.txt");
    const ProcessResult batch = Fftconv({"-q", "-o", out, a, b});
    EXPECT_EQ(batch.exitCode, 0) << batch.err;
    EXPECT_EQ(fromFolder.Take(), text);
    EXPECT_TRUE(fs::is_fifo(fs::symlink_status(out + "/a.txt")));
    EXPECT_TRUE(fs::is_symlink(out + "/b.txt"));
    EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 2);
}

// The temporary name beside an output is longer than the output's name:
// replacing an output named after a 248-byte input must still work.
TEST(FftconvOutputs, AnOutputWithALongNameIsReplacedOnEveryRun) {
    const TempDir dir;
    const std::string input = dir.Put(std::string(248, 'n') + ".fft", ReadBytes(kSamplePath));
    const std::string out = dir.path() + "/out";
    for (int run = 0; run < 3; ++run) {
        const ProcessResult r = Fftconv({"-o", out + "/", input});
        EXPECT_EQ(r.exitCode, 0) << "run " << run << ": " << r.err;
    }
    const auto tree = Tree(out);
    ASSERT_EQ(tree.size(), 1u);
    EXPECT_EQ(tree.begin()->first, std::string(248, 'n') + ".txt");
}

// The same inputs to standard output, and into folders, with one worker
// and with eight, in every format.
TEST(FftconvBatch, ParallelOutputIsSerialOutput) {
    const TempDir dir;
    std::vector<std::string> inputs;
    const std::vector<std::vector<uint8_t>> docs = Documents();
    for (int i = 0; i < 24; ++i) {
        inputs.push_back(dir.Put("in/doc" + std::to_string(i) + ".fft", docs[i % docs.size()]));
    }
    for (const char* format : {"text", "html", "json", "events"}) {
        std::vector<std::string> serial = {"-q", "-t", format, "-j", "1"};
        std::vector<std::string> parallel = {"-q", "-t", format, "-j", "8"};
        serial.insert(serial.end(), inputs.begin(), inputs.end());
        parallel.insert(parallel.end(), inputs.begin(), inputs.end());
        const ProcessResult one = Fftconv(serial);
        const ProcessResult eight = Fftconv(parallel);
        ASSERT_EQ(one.exitCode, 0) << one.err;
        ASSERT_EQ(eight.exitCode, 0) << eight.err;
        EXPECT_EQ(eight.out, one.out) << format;

        // Concatenated in input order: each input's own output in turn.
        std::string expected;
        for (const std::string& input : inputs) expected += Fftconv({"-t", format, input}).out;
        EXPECT_EQ(one.out, expected) << format;

        const std::string outOne = dir.path() + "/one-" + format;
        const std::string outEight = dir.path() + "/eight-" + format;
        serial.insert(serial.begin(), {"-o", outOne});
        parallel.insert(parallel.begin(), {"-o", outEight});
        ASSERT_EQ(Fftconv(serial).exitCode, 0);
        ASSERT_EQ(Fftconv(parallel).exitCode, 0);
        const auto tree = Tree(outOne);
        EXPECT_EQ(tree.size(), inputs.size());
        EXPECT_EQ(Tree(outEight), tree) << format;
    }
}

// Many small and tiny inputs behind a first input slow enough that the
// other workers convert most of them while it runs, by more workers than
// there are CPUs too, and failures among them: the outputs and the error
// lines come in input order, as with one worker.
TEST(FftconvBatch, OutputsAndFailuresBehindASlowFirstKeepTheInputOrder) {
    const TempDir dir;
    std::vector<uint8_t> slow;
    const std::vector<uint8_t> block = LongDocument();
    while (slow.size() < (4u << 20)) slow.insert(slow.end(), block.begin(), block.end());
    std::vector<std::string> args = {"-q", "-t", "text", dir.Put("in/slow.fft", slow)};
    const std::vector<std::vector<uint8_t>> docs = Documents();
    std::string expectedErr;
    for (int i = 0; i < 400; ++i) {
        const std::string name = "in/doc" + std::to_string(i) + ".fft";
        if (i % 97 == 5) {
            args.push_back(dir.path() + "/" + name);  // missing
            expectedErr +=
                "fftconv: cannot open '" + args.back() + "': No such file or directory\n";
        } else {
            args.push_back(dir.Put(name, docs[i % docs.size()]));
        }
    }
    std::vector<std::string> serial = args;
    serial.insert(serial.begin(), {"-j", "1"});
    const ProcessResult one = Fftconv(serial);
    EXPECT_EQ(one.exitCode, 1);
    EXPECT_EQ(one.err, expectedErr);
    for (const char* jobs : {"2", "8", "64"}) {
        std::vector<std::string> parallel = args;
        parallel.insert(parallel.begin(), {"-j", jobs});
        const ProcessResult many = Fftconv(parallel);
        EXPECT_EQ(many.exitCode, 1) << jobs;
        EXPECT_EQ(many.err, expectedErr) << jobs;
        EXPECT_TRUE(many.out == one.out) << jobs << " workers: the outputs differ";
    }
}

TEST(FftconvBatch, BadInputsAreNamedAndTheGoodOnesConvertedCompletely) {
    const TempDir dir;
    // Read by another user when run as root, who reads everything.
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    const std::vector<std::vector<uint8_t>> docs = Documents();
    const std::string good1 = dir.Put("in/good1.fft", docs[0]);
    const std::string good2 = dir.Put("in/good2.fft", docs[1]);
    const std::string unreadable = dir.Put("in/secret.fft", docs[2]);
    ASSERT_EQ(::chmod(unreadable.c_str(), 0), 0);
    for (const char* folder : {"/in", "/out"}) {
        fs::create_directories(dir.path() + folder);
        ASSERT_EQ(::chmod((dir.path() + folder).c_str(), 0777), 0);
    }
    for (const std::string& path : {good1, good2}) ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const std::string missing = dir.path() + "/in/missing.fft";
    const std::string folder = dir.path() + "/in";

    ProgramIo io;
    if (::geteuid() == 0) io.uid = kNobody;
    const std::string out = dir.path() + "/out";
    const ProcessResult r =
        RunProgram(kFftconvPath, {"-o", out, good1, missing, folder, unreadable, good2}, io);
    EXPECT_EQ(r.exitCode, 1) << r.err;
    EXPECT_EQ(r.out, "");
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 4u) << r.err;
    EXPECT_EQ(lines[0], "fftconv: cannot open '" + missing + "': No such file or directory");
    EXPECT_EQ(lines[1], "fftconv: cannot open '" + folder + "': Is a directory");
    EXPECT_EQ(lines[2], "fftconv: cannot open '" + unreadable + "': Permission denied");
    EXPECT_THAT(lines[3], StartsWith("fftconv: converted 2, failed 3, "));

    // Exactly the good outputs, complete, and no temporary files.
    const auto tree = Tree(out);
    ASSERT_EQ(tree.size(), 2u);
    EXPECT_EQ(tree.at("good1.txt"), Fftconv({good1}).out);
    EXPECT_EQ(tree.at("good2.txt"), Fftconv({good2}).out);
}

TEST(FftconvBatch, SameNamesInOtherFoldersKeepTheirFolders) {
    const TempDir dir;
    const std::vector<std::vector<uint8_t>> docs = Documents();
    const std::string a = dir.Put("letters/1987/memo.fft", docs[0]);
    const std::string b = dir.Put("letters/1988/memo.fft", docs[1]);
    const std::string c = dir.Put("letters/1988/memo.doc", docs[2]);
    const std::string out = dir.path() + "/out";
    const ProcessResult r = Fftconv({"-q", "-t", "json", "-o", out, a, b, c});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto tree = Tree(out);
    std::vector<std::string> names;
    for (const auto& [name, text] : tree) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"1987/memo.json", "1988/memo.doc.json",
                                               "1988/memo.fft.json"}));
    EXPECT_EQ(tree.at("1988/memo.fft.json"), Fftconv({"-t", "json", b}).out);
}

// The markdown format in a batch: .md names, each the document's own
// conversion; "md" is the same format.
TEST(FftconvBatch, MarkdownOutputsAreNamedMd) {
    const TempDir dir;
    const std::vector<std::vector<uint8_t>> docs = Documents();
    const std::string a = dir.Put("memo.fft", docs[0]);
    const std::string b = dir.Put("notes.doc", docs[1]);
    const std::string out = dir.path() + "/out";
    const ProcessResult r = Fftconv({"-q", "-t", "markdown", "-o", out, a, b});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const auto tree = Tree(out);
    std::vector<std::string> names;
    for (const auto& [name, text] : tree) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"memo.md", "notes.md"}));
    const ProcessResult single = Fftconv({"-t", "md", b});
    ASSERT_EQ(single.exitCode, 0) << single.err;
    EXPECT_NE(single.out, "");
    EXPECT_EQ(tree.at("notes.md"), single.out);
}

// The office formats in a batch: .docx and .odt names, each a zip package
// (an odt's stored mimetype first) with the same bytes as the document's
// conversion to standard output, which is a pipe here.
TEST(FftconvBatch, OfficeOutputsAreNamedDocxAndOdt) {
    const TempDir dir;
    const std::vector<std::vector<uint8_t>> docs = Documents();
    const std::string a = dir.Put("memo.fft", docs[0]);
    const std::string b = dir.Put("notes.doc", docs[1]);
    struct Case {
        const char* format;
        const char* magic;  // at byte 30: the first member's name
    };
    for (const Case& c : {Case{"docx", "[Content_Types].xml"},
                          Case{"odt", "mimetypeapplication/vnd.oasis.opendocument.text"}}) {
        const std::string out = dir.path() + "/out-" + c.format;
        const ProcessResult r = Fftconv({"-q", "-t", c.format, "-o", out, a, b});
        ASSERT_EQ(r.exitCode, 0) << c.format << ": " << r.err;
        const auto tree = Tree(out);
        std::vector<std::string> names;
        for (const auto& [name, bytes] : tree) names.push_back(name);
        const std::string ext = std::string(".") + c.format;
        EXPECT_EQ(names, (std::vector<std::string>{"memo" + ext, "notes" + ext})) << c.format;
        const ProcessResult single = Fftconv({"-t", c.format, b});
        ASSERT_EQ(single.exitCode, 0) << single.err;
        EXPECT_EQ(single.out.substr(0, 4), std::string("PK\x03\x04")) << c.format;
        EXPECT_EQ(single.out.substr(30, std::strlen(c.magic)), c.magic) << c.format;
        EXPECT_EQ(tree.at("notes" + ext), single.out) << c.format;
    }
}

// A docx or odt package or a PDF file is never written to a terminal; text
// still is.
TEST(FftconvOutput, NoPackageOnATerminal) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) {
        if (master >= 0) ::close(master);
        GTEST_SKIP() << "no pseudo-terminal";
    }
    const std::string terminal = ::ptsname(master);
    const TempDir dir;
    const std::string doc = dir.Put("memo.fft", Documents()[0]);
    for (const auto& [format, what] : {std::pair{"docx", "a zip package"},
                                       std::pair{"odt", "a zip package"},
                                       std::pair{"pdf", "a binary file"}}) {
        const ProcessResult r = RunProgram(kFftconvPath, {"-t", format, doc}, terminal);
        EXPECT_EQ(r.exitCode, 2) << format;
        EXPECT_THAT(r.err, HasSubstr(std::string(format) + " output is " + what));
        EXPECT_THAT(r.err, HasSubstr("-o FILE"));
    }
    const ProcessResult text = RunProgram(kFftconvPath, {"-t", "text", doc}, terminal);
    EXPECT_EQ(text.exitCode, 0) << text.err;
    ::close(master);
}

// Names that the extension rule alone would give twice: each input still
// gets an output of its own, named by the documented rule.
TEST(FftconvBatch, NoTwoInputsShareAnOutput) {
    struct Case {
        std::vector<std::string> files;              // created in the folder, documents in turn
        std::vector<std::string> args;               // "-" reads the last document
        std::map<std::string, std::string> outputs;  // output -> the input it is of
    };
    const Case cases[] = {
        {{"a.fft", "a.doc", "a.fft.txt"},
         {"a.fft", "a.doc", "a.fft.txt"},
         {{"a.fft.txt", "a.fft"}, {"a.doc.txt", "a.doc"}, {"a.fft-2.txt", "a.fft.txt"}}},
        {{"stdin"}, {"-", "stdin"}, {{"stdin.txt", "-"}, {"stdin-2.txt", "stdin"}}},
    };
    const std::vector<std::vector<uint8_t>> docs = Documents();
    for (const Case& c : cases) {
        const TempDir dir;
        for (size_t i = 0; i < c.files.size(); ++i) dir.Put("in/" + c.files[i], docs[i]);
        const std::string standardInput = dir.Put("standard-input", docs[c.files.size()]);
        std::vector<std::string> args = {"-q", "-o", dir.path() + "/out"};
        for (const std::string& arg : c.args) {
            args.push_back(arg == "-" ? arg : dir.path() + "/in/" + arg);
        }
        const ProcessResult r = FftconvWithInput(args, standardInput);
        ASSERT_EQ(r.exitCode, 0) << r.err;
        std::map<std::string, std::string> expected;
        for (const auto& [output, input] : c.outputs) {
            expected[output] = input == "-" ? Fftconv({standardInput}).out
                                            : Fftconv({dir.path() + "/in/" + input}).out;
        }
        EXPECT_EQ(Tree(dir.path() + "/out"), expected) << c.args[0];
    }
}

// An output that is already one of the run's inputs, by its path or
// through a link, would destroy that input before it is read: the input
// whose output it is gets one line naming both and is not converted; the
// other inputs are.
TEST(FftconvBatch, AnOutputThatIsAnInputIsRefusedBeforeAnythingIsWritten) {
    enum class Link { None, Hard, Symbolic };
    struct Case {
        const char* name;
        Link link;    // how out/x.txt reaches the other input
        bool single;  // -o names the output file of x.fft alone
    };
    const Case cases[] = {
        {"TheOutputNamedAsAnInput", Link::None, false},
        {"AHardLinkToAnInput", Link::Hard, false},
        {"ASymbolicLinkToAnInput", Link::Symbolic, false},
        {"OneInputAndASymbolicLinkToIt", Link::Symbolic, true},
    };
    const std::vector<std::vector<uint8_t>> docs = Documents();
    for (const Case& c : cases) {
        const TempDir dir;
        const std::string x = dir.Put("x.fft", docs[0]);
        const std::string out = dir.path() + "/out";
        const std::string outX = out + "/x.txt";
        std::string victim;  // the input that out/x.txt is
        if (c.link == Link::None) {
            victim = dir.Put("out/x.txt", docs[1]);
        } else {
            victim = c.single ? x : dir.Put("y.fft", docs[1]);
            fs::create_directories(out);
            if (c.link == Link::Hard) {
                fs::create_hard_link(victim, outX);
            } else {
                fs::create_symlink(victim, outX);
            }
        }
        const std::vector<uint8_t> before = ReadBytes(victim);
        const ProcessResult r = c.single ? Fftconv({"-q", "-o", outX, x})
                                         : Fftconv({"-q", "-j1", "-o", out, x, victim});
        EXPECT_EQ(r.exitCode, 1) << c.name;
        EXPECT_EQ(r.err, "fftconv: cannot convert '" + x + "': its output '" + outX +
                             "' is the input '" + victim + "'" + (c.single ? " itself" : "") + "\n")
            << c.name;
        EXPECT_EQ(ReadBytes(victim), before) << c.name;
        if (!c.single) {
            // The other input is converted, into its own output.
            const std::string other = c.link == Link::None ? out + "/out/x.txt" : out + "/y.txt";
            EXPECT_EQ(ReadFile(other), Fftconv({victim}).out) << c.name;
        }
    }
}

// Standard input redirected from the output file is an input too; a
// terminal or a pipe is never taken for one.
TEST(FftconvBatch, StandardInputReadFromTheOutputIsRefused) {
    const TempDir dir;
    const std::string memo = dir.Put("memo.txt", ReadBytes(kSamplePath));
    const ProcessResult r = FftconvWithInput({"-o", memo, "-"}, memo);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "fftconv: cannot convert standard input: its output '" + memo +
                         "' is standard input itself\n");
    EXPECT_EQ(ReadBytes(memo), ReadBytes(kSamplePath));
}

TEST(FftconvBatch, FilesFromStandardInputAndFromAFile) {
    const TempDir dir;
    const std::vector<std::vector<uint8_t>> docs = Documents();
    std::string list;
    std::string expected;
    for (size_t i = 0; i < docs.size(); ++i) {
        const std::string path = dir.Put("doc" + std::to_string(i) + ".fft", docs[i]);
        list += path + (i % 2 == 0 ? "\n" : "\r\n\n");
        expected += Fftconv({path}).out;
    }
    const std::string listPath = dir.path() + "/list";
    std::ofstream(listPath) << list;

    const ProcessResult fromStdin = FftconvWithInput({"-q", "--files-from", "-"}, listPath);
    EXPECT_EQ(fromStdin.exitCode, 0) << fromStdin.err;
    EXPECT_EQ(fromStdin.out, expected);
    const ProcessResult fromFile = Fftconv({"-q", "--files-from", listPath});
    EXPECT_EQ(fromFile.out, expected);

    const ProcessResult noList = Fftconv({"--files-from", dir.path() + "/nothing"});
    EXPECT_EQ(noList.exitCode, 1);
    EXPECT_THAT(noList.err, HasSubstr("cannot open the file list"));
}

TEST(FftconvBatch, ASummaryUnlessQuietAndNoProgressBarOffATerminal) {
    const ProcessResult r = Fftconv({kSamplePath, kSamplePath});
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_THAT(r.err, StartsWith("fftconv: converted 2, failed 0, "));
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    EXPECT_EQ(r.err.find('\r'), std::string::npos);
    EXPECT_EQ(Fftconv({"-q", kSamplePath, kSamplePath}).err, "");
    EXPECT_EQ(Fftconv({kSamplePath}).err, "");
}

}  // namespace
}  // namespace fft::integration

namespace fft::integration {
namespace {

// Starts fftconv with args and returns its pid; stdout and stderr go to
// /dev/null, stdin comes from stdinFd. fftconv leaves alone a signal its
// caller ignores, and a test runner started as a background job inherits
// SIGINT ignored: fftconv starts with SIGINT and SIGTERM at their defaults
// and unblocked, whatever the runner inherited.
pid_t StartFftconv(const std::vector<std::string>& args, int stdinFd) {
    struct sigaction byDefault {};
    byDefault.sa_handler = SIG_DFL;
    sigemptyset(&byDefault.sa_mask);
    struct sigaction oldInt {};
    struct sigaction oldTerm {};
    ::sigaction(SIGINT, &byDefault, &oldInt);
    ::sigaction(SIGTERM, &byDefault, &oldTerm);
    sigset_t both;
    sigset_t oldMask;
    sigemptyset(&both);
    sigaddset(&both, SIGINT);
    sigaddset(&both, SIGTERM);
    ::pthread_sigmask(SIG_UNBLOCK, &both, &oldMask);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const pid_t pid = StartProgram(kFftconvPath, args, stdinFd, null, null);
    ::close(null);
    ::pthread_sigmask(SIG_SETMASK, &oldMask, nullptr);
    ::sigaction(SIGINT, &oldInt, nullptr);
    ::sigaction(SIGTERM, &oldTerm, nullptr);
    return pid;
}

int TermSignalOf(pid_t pid) {
    int status = 0;
    if (::waitpid(pid, &status, 0) != pid) return -1;
    return WIFSIGNALED(status) ? WTERMSIG(status) : -1;
}

// Waits until process pid holds open a file of its own in folder: an
// unnamed one ("#<inode> (deleted)") or one whose name starts with prefix.
// Other files there (a sanitizer runtime's, say) do not count. False after
// about 10 s.
bool AwaitOwnFileIn(pid_t pid, const std::string& folder, const std::string& prefix) {
    const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
    const std::string inFolder = fs::canonical(folder).string() + "/";
    const std::string deleted = " (deleted)";
    for (int i = 0; i < 10000; ++i) {
        std::error_code ec;
        for (const auto& entry : fs::directory_iterator(fds, ec)) {
            std::error_code linkError;
            const std::string target = fs::read_symlink(entry.path(), linkError).string();
            if (target.rfind(inFolder, 0) != 0) continue;
            const std::string name = target.substr(inFolder.size());
            const bool unnamed =
                name.rfind('#', 0) == 0 && name.size() > deleted.size() &&
                name.compare(name.size() - deleted.size(), deleted.size(), deleted) == 0;
            if (unnamed || name.rfind(prefix, 0) == 0) return true;
        }
        ::usleep(1000);
    }
    return false;
}

TEST(FftconvInterrupted, LeavesNeitherAPartialOutputNorATemporaryFile) {
    const TempDir dir;
    // Large enough that its conversion is still running when the signal
    // comes: the temporary output exists from the start of the conversion.
    std::vector<uint8_t> big;
    const std::vector<uint8_t> block = LongDocument();
    while (big.size() < (64u << 20)) big.insert(big.end(), block.begin(), block.end());
    const std::string input = dir.Put("in/big.fft", big);
    const std::string out = dir.path() + "/out";
    fs::create_directories(out);

    const pid_t pid = StartFftconv({"-q", "-t", "events", "-o", out, input}, 0);
    // The output is being written: the file is open, named or not.
    ASSERT_TRUE(AwaitOwnFileIn(pid, out, ".big.events."));
    ::kill(pid, SIGTERM);
    EXPECT_EQ(TermSignalOf(pid), SIGTERM);
    EXPECT_TRUE(fs::is_empty(out)) << "left in " << out;
}

TEST(FftconvInterrupted, RemovesItsCopyOfStandardInput) {
    const TempDir dir;
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    const std::string tmp = dir.path() + "/tmp";
    fs::create_directories(tmp);
    ::setenv("TMPDIR", tmp.c_str(), 1);
    const pid_t pid = StartFftconv({"-q", "-"}, fds[0]);
    ::unsetenv("TMPDIR");
    ::close(fds[0]);
    // The copy exists (named or not) once fftconv holds it open there.
    ASSERT_TRUE(AwaitOwnFileIn(pid, tmp, "fftconv-stdin."));
    ::kill(pid, SIGINT);
    EXPECT_EQ(TermSignalOf(pid), SIGINT);
    ::close(fds[1]);
    EXPECT_TRUE(fs::is_empty(tmp));
}

// A batch that replaces its earlier outputs, interrupted at many points of
// its run: each output is then the old one or the new one, whole, and no
// temporary name is left beside them.
TEST(FftconvInterrupted, ABatchReplacingItsOutputsLeavesNoTemporaryName) {
    const TempDir dir;
    // Many small documents: the run spends much of its time putting
    // outputs in place, where an interrupt used to leave names behind.
    const std::vector<uint8_t> doc = {0xC1, 0xC2, 0x0D, 0xC3};
    std::string list;
    for (int i = 0; i < 400; ++i)
        list += dir.Put("in/doc" + std::to_string(i) + ".fft", doc) + "\n";
    const std::string listPath = dir.Put("list", std::vector<uint8_t>(list.begin(), list.end()));
    const std::string out = dir.path() + "/out";
    const std::vector<std::string> args = {"-q", "-o", out, "--files-from", listPath};
    const std::string text = Fftconv({"-t", "text", dir.path() + "/in/doc0.fft"}).out;

    // The first run writes every output; how long it takes spreads the
    // signals of the later rounds over a whole run.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Fftconv(args).exitCode, 0);
    const auto runMicros = std::chrono::duration_cast<std::chrono::microseconds>(
                               std::chrono::steady_clock::now() - start)
                               .count();
    for (int round = 0; round < 40; ++round) {
        const pid_t pid = StartFftconv(args, 0);
        ::usleep(static_cast<useconds_t>(runMicros * ((round * 37) % 40) / 40));
        const int signal = round % 2 == 0 ? SIGINT : SIGTERM;
        ::kill(pid, signal);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // Ended by the signal, or done before it came.
        EXPECT_TRUE(WIFSIGNALED(status) ? WTERMSIG(status) == signal : WEXITSTATUS(status) == 0)
            << "round " << round;
        std::vector<std::string> left;
        for (const auto& entry : fs::directory_iterator(out)) {
            const std::string name = entry.path().filename().string();
            if (name.rfind("doc", 0) != 0 || ReadFile(entry.path().string()) != text) {
                left.push_back(name);
            }
        }
        ASSERT_TRUE(left.empty()) << "round " << round << " after " << signal << " left "
                                  << ::testing::PrintToString(left);
    }
}

}  // namespace
}  // namespace fft::integration

namespace fft::integration {
namespace {

// /proc/self/mem is a regular file whose reads fail: the events of its
// (empty) document are held back in a batch, not written and then
// disowned.
TEST(FftconvBatch, AFailedInputWritesNothingToStandardOutput) {
    for (const char* jobs : {"1", "4"}) {
        const ProcessResult r =
            Fftconv({"-q", "-t", "events", "-j", jobs, kSamplePath, "/proc/self/mem", kSamplePath});
        EXPECT_EQ(r.exitCode, 1);
        const std::string one = Fftconv({"-t", "events", kSamplePath}).out;
        EXPECT_EQ(r.out, one + one) << jobs;
        EXPECT_EQ(r.err, "fftconv: cannot read '/proc/self/mem': Input/output error\n");
    }
}

}  // namespace
}  // namespace fft::integration

namespace fft::integration {
namespace {

// Writes path with the line the stand-in module acts on once it has read
// the file (see changing_module.cpp), dated back so that a rewrite shows in
// the modification time however coarse the file system's clock.
void PutChanging(const std::string& path, const std::string& action) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << action << ' ' << path << '\n';
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class FftconvChangedInput : public ::testing::TestWithParam<const char*> {};

// The input changes after the module has read it and before fftconv is
// done with it: nothing is kept for it, the others are converted, and one
// line names it.
TEST_P(FftconvChangedInput, LeavesNoOutputAndIsOneLine) {
    const TempDir dir;
    const std::string plain1 = dir.Put("in/plain1.fft", {'o', 'n', 'e'});
    const std::string plain2 = dir.Put("in/plain2.fft", {'t', 'w', 'o', '!'});
    const std::string input = dir.path() + "/in/changing.fft";
    const std::string line = "fftconv: '" + input + "' changed while being read\n";
    // The stand-in module reads a line of ASCII, which fftconv would refuse.
    const std::vector<std::string> module = {"--module", kChangingModulePath, "-q", "--force"};
    const auto run = [&](std::vector<std::string> args) {
        PutChanging(input, GetParam());
        args.insert(args.begin(), module.begin(), module.end());
        return Fftconv(args);
    };
    const auto alone = [&](const std::string& path) {
        std::vector<std::string> args = module;
        args.push_back(path);
        return Fftconv(args).out;
    };

    const std::string out = dir.path() + "/out";
    fs::create_directory(out);
    ProcessResult r = run({"-o", out + "/changing.txt", input});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, line);
    EXPECT_TRUE(!fs::exists(out) || Tree(out).empty());

    r = run({"-j", "1", "-o", out, plain1, input, plain2});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, line);
    const auto tree = Tree(out);
    std::vector<std::string> names;
    for (const auto& [name, text] : tree) names.push_back(name);
    EXPECT_EQ(names, (std::vector<std::string>{"plain1.txt", "plain2.txt"}));

    for (const char* jobs : {"1", "3"}) {
        r = run({"-j", jobs, plain1, input, plain2});
        EXPECT_EQ(r.exitCode, 1) << jobs;
        EXPECT_EQ(r.err, line) << jobs;
        EXPECT_EQ(r.out, alone(plain1) + alone(plain2)) << jobs;
    }

    // Streamed alone to standard output, its text is out already; the
    // exit status and the line still tell.
    r = run({input});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, line);
    EXPECT_THAT(r.out, StartsWith("AAAA"));
}

INSTANTIATE_TEST_SUITE_P(Changes, FftconvChangedInput,
                         ::testing::Values("truncate", "append", "rewrite", "replace", "remove"),
                         [](const auto& param) { return std::string(param.param); });

}  // namespace
}  // namespace fft::integration
