// Where fftconv's inputs come from: folders walked with -r, lists of paths
// (--files-from, -0), inputs that cannot seek (FIFOs, process
// substitution), and --skip-existing over a batch run again.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <thread>

#include "helpers.h"

namespace fft::integration {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
using ::testing::StartsWith;

constexpr int kNobody = 65534;

ProcessResult Fftconv(const std::vector<std::string>& args) {
    return RunProgram(kFftconvPath, args);
}

// The relative path of every regular file under root, sorted.
std::vector<std::string> FilesUnder(const std::string& root) {
    std::vector<std::string> files;
    std::error_code ec;
    for (const auto& entry : fs::recursive_directory_iterator(root, ec)) {
        if (entry.is_regular_file()) files.push_back(fs::relative(entry.path(), root).string());
    }
    std::sort(files.begin(), files.end());
    return files;
}

// The "path" member of each JSON line, in order.
std::vector<std::string> JsonPaths(const std::string& out) {
    std::vector<std::string> paths;
    for (const std::string& line : Lines(out)) {
        const size_t start = line.find("\"path\":\"");
        if (start == std::string::npos) continue;
        const size_t from = start + 8;
        paths.push_back(line.substr(from, line.find('"', from) - from));
    }
    return paths;
}

std::vector<std::string> Joined(std::vector<std::string> head,
                                const std::vector<std::string>& tail) {
    head.insert(head.end(), tail.begin(), tail.end());
    return head;
}

const std::vector<uint8_t> kSmall = {0xC1, 0xC2, 0x0D, 0xC3};  // "AB", a break, "C"

// in/: files at three depths, a name in capitals, a file of another
// extension, a hidden one, a link to a file, a link to a folder, a link
// that leads back up (a loop were it followed), and a dangling link.
class FolderTree {
   public:
    FolderTree() {
        for (const char* name : {"in/b.fft", "in/A.FFT", "in/notes.txt", "in/.hidden.fft",
                                 "in/sub/c.fft", "in/sub/deep/d.fft", "in/sub/deep/e.doc"}) {
            dir_.Put(name, kSmall);
        }
        const std::string in = dir_.path() + "/in";
        fs::create_symlink("sub/c.fft", in + "/link.fft");
        fs::create_directory_symlink("sub", in + "/folderlink.fft");
        fs::create_directory_symlink("..", in + "/sub/up");
        fs::create_symlink("nowhere.fft", in + "/dangling.fft");
    }
    std::string path(const std::string& relative = "") const {
        return relative.empty() ? dir_.path() : dir_.path() + "/" + relative;
    }

   private:
    TempDir dir_;
};

struct WalkCase {
    const char* name;
    std::vector<std::string> options;  // between -r and the folder
    std::vector<std::string> outputs;  // below -o, sorted
    std::vector<std::string> order;    // the inputs as JSON names them, below in/
};

void PrintTo(const WalkCase& c, std::ostream* out) { *out << c.name; }

class FftconvRecursive : public ::testing::TestWithParam<WalkCase> {};

TEST_P(FftconvRecursive, MirrorsMatchesInPathOrder) {
    const WalkCase& c = GetParam();
    const FolderTree tree;
    const std::string out = tree.path("out");
    const ProcessResult r =
        Fftconv(Joined(Joined({"-q", "-r", "-o", out}, c.options), {tree.path("in")}));
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(FilesUnder(out), c.outputs);

    const ProcessResult json = Fftconv(
        Joined(Joined({"-q", "-j", "4", "-t", "json", "-r"}, c.options), {tree.path("in")}));
    std::vector<std::string> order;
    for (const std::string& path : JsonPaths(json.out)) {
        order.push_back(path.substr(tree.path("in/").size()));
    }
    EXPECT_EQ(order, c.order);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, FftconvRecursive,
    ::testing::Values(
        // Byte order: capitals first, and "link.fft" before "sub/".
        WalkCase{"ByDefaultFftInAnyCase",
                 {},
                 {".hidden.txt", "A.txt", "b.txt", "link.txt", "sub/c.txt", "sub/deep/d.txt"},
                 {".hidden.fft", "A.FFT", "b.fft", "link.fft", "sub/c.fft", "sub/deep/d.fft"}},
        WalkCase{"IncludeReplacesTheDefault",
                 {"--include", "*.DOC"},
                 {"sub/deep/e.txt"},
                 {"sub/deep/e.doc"}},
        WalkCase{"IncludeRepeated",
                 {"--include", "[ab]*", "--include", "notes.*"},
                 {"A.txt", "b.txt", "notes.txt"},
                 {"A.FFT", "b.fft", "notes.txt"}}),
    [](const auto& param) { return std::string(param.param.name); });

// A folder walked whose files all lie in one subfolder still keeps it, and
// the output folder is not walked again when it lies inside the input.
TEST(FftconvRecursiveBatch, TheOutputFolderInsideTheInputIsLeftOut) {
    const TempDir dir;
    dir.Put("arch/1987/a.fft", kSmall);
    const std::string arch = dir.path() + "/arch";
    const std::string out = arch + "/out";
    for (int run = 0; run < 2; ++run) {
        const ProcessResult r = Fftconv({"-q", "-r", "--include", "*", "-o", out, arch});
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(FilesUnder(out), std::vector<std::string>{"1987/a.txt"}) << "run " << run;
    }
}

// The folder named on the command line is followed when it is a link;
// only links met inside the walk are not.
TEST(FftconvRecursiveBatch, ALinkGivenAsTheFolderIsWalked) {
    const TempDir dir;
    dir.Put("arch/1987/a.fft", kSmall);
    const std::string link = dir.path() + "/latest";
    fs::create_directory_symlink("arch", link);
    const std::string out = dir.path() + "/out";
    const ProcessResult r = Fftconv({"-q", "-r", "-o", out, link});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(FilesUnder(out), std::vector<std::string>{"1987/a.txt"});
}

TEST(FftconvRecursiveBatch, AFolderThatCannotBeReadIsOneFailureInItsPlace) {
    const TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0777), 0);
    dir.Put("in/a.fft", kSmall);
    dir.Put("in/locked/x.fft", kSmall);
    dir.Put("in/z.fft", kSmall);
    const std::string in = dir.path() + "/in";
    ASSERT_EQ(::chmod(in.c_str(), 0777), 0);
    ASSERT_EQ(::chmod((in + "/locked").c_str(), 0), 0);
    for (const char* file : {"/a.fft", "/z.fft"}) ASSERT_EQ(::chmod((in + file).c_str(), 0644), 0);
    ProgramIo io;
    if (::geteuid() == 0) io.uid = kNobody;  // root reads every folder
    const ProcessResult r = RunProgram(kFftconvPath, {"-r", in}, io);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "AB\nC\nAB\nC\n");
    const std::vector<std::string> lines = Lines(r.err);
    ASSERT_EQ(lines.size(), 2u) << r.err;
    EXPECT_EQ(lines[0], "fftconv: cannot read the folder '" + in + "/locked': Permission denied");
    EXPECT_THAT(lines[1], StartsWith("fftconv: converted 2, failed 1, "));
}

TEST(FftconvRecursiveBatch, FoldersNeedRAndAnEmptyWalkIsAFailure) {
    const TempDir dir;
    dir.Put("in/notes.txt", kSmall);
    const std::string in = dir.path() + "/in";
    const ProcessResult plain = Fftconv({in});
    EXPECT_EQ(plain.exitCode, 1);
    EXPECT_EQ(plain.err, "fftconv: cannot open '" + in + "': Is a directory\n");

    const ProcessResult none = Fftconv({"-r", "--include", "*.fft", "--include", "*.ff3", in});
    EXPECT_EQ(none.exitCode, 1);
    EXPECT_EQ(none.err, "fftconv: no file in '" + in + "' matches '*.fft' or '*.ff3': 1 file " +
                            "matched no --include, such as '" + in +
                            "/notes.txt' (--include '*' takes every file)\n");
}

// Mainframe names (LETTER.DOC, MEMO) are what a walk most often leaves out:
// the summary counts them and names the first.
TEST(FftconvRecursiveBatch, TheSummaryTellsTheFilesLeftOut) {
    const TempDir dir;
    dir.Put("in/a.fft", kSmall);
    dir.Put("in/sub/MEMO", kSmall);
    dir.Put("in/LETTER.DOC", kSmall);
    const std::string in = dir.path() + "/in";
    const ProcessResult r = Fftconv({"-r", "-o", dir.path() + "/out", in});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, HasSubstr("; 2 files matched no --include, such as '" + in +
                                 "/LETTER.DOC' (--include '*' takes every file)\n"));
    EXPECT_EQ(Lines(r.err).size(), 1u) << r.err;
    const ProcessResult every = Fftconv({"-r", "--include", "*", "-o", dir.path() + "/all", in});
    EXPECT_THAT(every.err, ::testing::Not(HasSubstr("matched no")));
}

// Several inputs need -o to be a folder: a file there is a usage error, and
// a folder that cannot be made is one line with the reason, before any
// input is read (a link loop on the way threw out of the program's look).
TEST(FftconvRecursiveBatch, AnOutputThatCannotBeAFolderStopsTheRunWithOneLine) {
    const TempDir dir;
    const std::string a = dir.Put("a.fft", kSmall);
    const std::string b = dir.Put("b.fft", kSmall);
    const std::string file = dir.Put("taken", kSmall);
    fs::create_symlink("loop", dir.path() + "/loop");
    struct {
        std::string output;
        int exitCode;
        std::string err;
    } const cases[] = {
        {file, 2, "-o '" + file + "' is not a folder, and several inputs need one"},
        {dir.path() + "/loop/out", 1,
         "cannot make the output folder '" + dir.path() +
             "/loop/out': Too many levels of symbolic links"},
        {file + "/out/", 1, "cannot make the output folder '" + file + "/out/': Not a directory"},
    };
    for (const auto& c : cases) {
        const ProcessResult r = Fftconv({"-q", "-o", c.output, a, b});
        EXPECT_EQ(r.exitCode, c.exitCode) << c.output;
        EXPECT_THAT(r.err, HasSubstr(c.err)) << c.output;
        EXPECT_EQ(Lines(r.err).size(), c.exitCode == 2 ? 2u : 1u) << r.err;
    }
}

struct ListCase {
    const char* name;
    bool nullSeparated;
    std::string list;  // "A", "B", "N" stand for three documents' paths
    int exitCode;
    std::string converted;  // the documents converted, in order
    std::string error;      // the only stderr line, "" for none
};

void PrintTo(const ListCase& c, std::ostream* out) { *out << c.name; }

class FftconvFileList : public ::testing::TestWithParam<ListCase> {};

TEST_P(FftconvFileList, ReadsEachPathWhole) {
    const ListCase& c = GetParam();
    const TempDir dir;
    // N's name holds a newline, which only a NUL-separated list can give.
    const std::map<char, std::string> paths = {{'A', dir.Put("a.fft", kSmall)},
                                               {'B', dir.Put("b\r.fft", kSmall)},
                                               {'N', dir.Put("n\nl.fft", kSmall)}};
    std::string list;
    for (const char ch : c.list) list += paths.count(ch) != 0 ? paths.at(ch) : std::string(1, ch);
    const std::string listPath = dir.path() + "/list";
    std::ofstream(listPath, std::ios::binary) << list;

    std::vector<std::string> args = {"-q", "-t", "json", "--files-from", listPath};
    if (c.nullSeparated) args.push_back("-0");
    const ProcessResult r = Fftconv(args);
    EXPECT_EQ(r.exitCode, c.exitCode) << r.err;
    std::vector<std::string> expected;
    for (const char ch : c.converted) {
        // JSON escapes the control characters of a name.
        std::string path = paths.at(ch);
        for (const auto& [raw, escaped] : {std::pair<std::string, std::string>{"\n", "\\n"},
                                           std::pair<std::string, std::string>{"\r", "\\r"}}) {
            for (size_t at; (at = path.find(raw)) != std::string::npos;)
                path.replace(at, 1, escaped);
        }
        expected.push_back(path);
    }
    EXPECT_EQ(JsonPaths(r.out), expected);
    std::string error = c.error;
    if (!error.empty()) error = "fftconv: " + error.replace(error.find("LIST"), 4, listPath) + "\n";
    EXPECT_EQ(r.err, error);
}

using namespace std::string_literals;

INSTANTIATE_TEST_SUITE_P(
    Cases, FftconvFileList,
    ::testing::Values(
        // The NULs end paths, and nothing else is taken away: B keeps its
        // carriage return, N its newline; empty entries are skipped.
        ListCase{"NullSeparated", true, "A\0N\0\0B\0"s, 0, "ANB", ""},
        ListCase{"NullSeparatedWithoutAFinalNul", true, "B\0A"s, 0, "BA", ""},
        // Lines: a NUL is refused with its line number, the others are
        // converted.
        ListCase{"ANulInALine", false, "A\nA\0B\n\nB\r\n"s, 1, "AB",
                 "line 2 of the file list 'LIST' holds a NUL byte; -0 reads a list of paths "
                 "that end with NUL bytes (find -print0)"},
        ListCase{"APrint0ListReadAsLines", false, "A\0B\0"s, 1, "",
                 "line 1 of the file list 'LIST' holds a NUL byte; -0 reads a list of paths "
                 "that end with NUL bytes (find -print0)"}),
    [](const auto& param) { return std::string(param.param.name); });

// A FIFO named on the command line, and the pipe that process
// substitution passes, are converted like standard input.
TEST(FftconvPipes, AFifoAndProcessSubstitutionAreConverted) {
    const TempDir dir;
    const std::string doc = dir.Put("doc.fft", LongDocument());
    const std::string expected = Fftconv({"-t", "events", doc}).out;
    ASSERT_FALSE(expected.empty());

    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << ReadFile(doc); });
    const ProcessResult fromFifo = Fftconv({"-t", "events", fifo});
    writer.join();
    EXPECT_EQ(fromFifo.exitCode, 0) << fromFifo.err;
    EXPECT_EQ(fromFifo.out, expected);

    const std::string command = "'" + kFftconvPath + "' -t events <(cat '" + doc + "')";
    const ProcessResult substituted = RunProgram("/bin/bash", {"-c", command});
    EXPECT_EQ(substituted.exitCode, 0) << substituted.err;
    EXPECT_EQ(substituted.out, expected);

    // Into a folder beside a file: the pipe is named for its descriptor.
    const std::string out = dir.path() + "/out";
    const ProcessResult named = RunProgram(
        "/bin/bash",
        {"-c", "'" + kFftconvPath + "' -q -o '" + out + "' '" + doc + "' <(cat '" + doc + "')"});
    EXPECT_EQ(named.exitCode, 0) << named.err;
    EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{"doc.txt", "fd63.txt"}));
    EXPECT_EQ(ReadFile(out + "/fd63.txt"), ReadFile(out + "/doc.txt"));
}

// Among other inputs onto standard output a FIFO and a substituted pipe
// are copied when their turn comes and keep their places, with one worker
// and with several; one that cannot be opened is one line in its place.
TEST(FftconvPipes, PipesAmongFilesOnStandardOutputKeepTheirPlaces) {
    const TempDir dir;
    const std::string doc = dir.Put("doc.fft", LongDocument());
    const std::string one = Fftconv({"-t", "events", doc}).out;
    ASSERT_FALSE(one.empty());
    const std::string fifo = dir.path() + "/pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const char* jobs : {"1", "3"}) {
        std::thread writer([&] { std::ofstream(fifo, std::ios::binary) << ReadFile(doc); });
        const std::string command = "'" + kFftconvPath + "' -q -t events -j " + jobs + " '" + doc +
                                    "' '" + fifo + "' <(cat '" + doc + "') '" + doc + "' '" +
                                    dir.path() + "/missing'";
        const ProcessResult r = RunProgram("/bin/bash", {"-c", command});
        writer.join();
        EXPECT_EQ(r.exitCode, 1) << jobs;
        EXPECT_EQ(r.out, one + one + one + one) << jobs;
        EXPECT_EQ(r.err,
                  "fftconv: cannot open '" + dir.path() + "/missing': No such file or directory\n")
            << jobs;
    }
}

// Sets path's modification time to now + seconds.
void Touch(const std::string& path, int seconds) {
    timespec times[2];
    ::clock_gettime(CLOCK_REALTIME, &times[0]);
    times[0].tv_sec += seconds;
    times[1] = times[0];
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

TEST(FftconvSkipExisting, ABatchRunAgainConvertsOnlyWhatChanged) {
    const TempDir dir;
    std::vector<std::string> inputs;
    for (const char* name : {"in/a.fft", "in/b.fft", "in/sub/c.fft"}) {
        inputs.push_back(dir.Put(name, kSmall));
        Touch(inputs.back(), -100);
    }
    const std::string out = dir.path() + "/out";
    const std::vector<std::string> args = Joined({"--skip-existing", "-o", out}, inputs);

    struct Run {
        const char* what;
        std::function<void()> before;
        const char* summary;
    };
    const std::vector<Run> runs = {
        {"first", [] {}, "fftconv: converted 3, skipped 0, failed 0, "},
        {"again", [] {}, "fftconv: converted 0, skipped 3, failed 0, "},
        // An input newer than its output, and an output removed. The input
        // is set a second back, not to now: the kernel stamps the new
        // output from its coarse clock, which may lag an exact now by a
        // few milliseconds and so make the output look older than its input.
        {"after a touch",
         [&] {
             Touch(inputs[1], -1);
             Touch(out + "/b.txt", -50);
             fs::remove(out + "/sub/c.txt");
         },
         "fftconv: converted 2, skipped 1, failed 0, "},
        // An output exactly as new as its input is skipped.
        {"same time",
         [&] {
             Touch(inputs[0], -10);
             Touch(out + "/a.txt", -10);
         },
         "fftconv: converted 0, skipped 3, failed 0, "},
    };
    for (const Run& run : runs) {
        run.before();
        const ProcessResult r = Fftconv(args);
        EXPECT_EQ(r.exitCode, 0) << run.what << ": " << r.err;
        EXPECT_THAT(r.err, StartsWith(run.summary)) << run.what;
        EXPECT_EQ(FilesUnder(out), (std::vector<std::string>{"a.txt", "b.txt", "sub/c.txt"}));
        EXPECT_EQ(ReadFile(out + "/b.txt"), "AB\nC\n") << run.what;
    }

    // A failure among skipped inputs still fails the run.
    const ProcessResult failed = Fftconv(Joined(args, {dir.path() + "/in/missing.fft"}));
    EXPECT_EQ(failed.exitCode, 1);
    EXPECT_THAT(failed.err, HasSubstr("converted 0, skipped 3, failed 1, "));
}

// An output is skipped only when no other input of the run contends for its
// name: there the existing file may have been made from the other one.
TEST(FftconvSkipExisting, AnOutputAnotherInputMayHaveMadeIsNotSkipped) {
    const TempDir dir;
    const std::string memoFft = dir.Put("in/memo.fft", kSmall);
    Touch(memoFft, -100);
    const std::string out = dir.path() + "/out";
    const std::vector<std::string> args = {"--skip-existing", "-r", "--include", "*", "-o", out,
                                           dir.path() + "/in"};
    const ProcessResult first = Fftconv(args);
    ASSERT_EQ(first.exitCode, 0) << first.err;
    ASSERT_EQ(ReadFile(out + "/memo.txt"), "AB\nC\n");

    // "memo" takes memo.txt, which memo.fft made; memo.fft moves to memo.fft.txt.
    const std::string memo = dir.Put("in/memo", {0xC4, 0xC5, 0x0D, 0xC6});  // "DE", a break, "F"
    Touch(memo, -100);
    const ProcessResult second = Fftconv(args);
    EXPECT_EQ(second.exitCode, 0) << second.err;
    EXPECT_THAT(second.err, StartsWith("fftconv: converted 2, skipped 0, failed 0, "));
    EXPECT_EQ(ReadFile(out + "/memo.txt"), "DE\nF\n");
    EXPECT_EQ(ReadFile(out + "/memo.fft.txt"), "AB\nC\n");

    // Run again unchanged: the contended name is converted again, every time.
    const ProcessResult third = Fftconv(args);
    EXPECT_THAT(third.err, StartsWith("fftconv: converted 2, skipped 0, failed 0, "));
    EXPECT_EQ(ReadFile(out + "/memo.txt"), "DE\nF\n");
}

TEST(FftconvSkipExisting, OneOutputFileAndStandardOutput) {
    const TempDir dir;
    const std::string input = dir.Put("a.fft", kSmall);
    Touch(input, -100);
    const std::string out = dir.path() + "/a.txt";
    // One input into one file: the same rule, and the skip is told.
    EXPECT_EQ(Fftconv({"--skip-existing", "-o", out, input}).err, "");
    const ProcessResult again = Fftconv({"--skip-existing", "-o", out, input});
    EXPECT_EQ(again.exitCode, 0);
    EXPECT_THAT(again.err, StartsWith("fftconv: converted 0, skipped 1, failed 0, "));
    EXPECT_EQ(Fftconv({"-q", "--skip-existing", "-o", out, input}).err, "");
    // Standard output has nothing to skip: the text is written every time.
    const ProcessResult toStdout = Fftconv({"--skip-existing", input});
    EXPECT_EQ(toStdout.out, "AB\nC\n");
    EXPECT_EQ(toStdout.err, "");
}

}  // namespace
}  // namespace fft::integration
