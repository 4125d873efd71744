// fftconv's standard streams as a shell or another program leaves them
// (standard output that is one of the inputs, a pipe closed by its reader,
// a standard output that does not block), inputs that are streams, and
// file lists that hold more than paths.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "helpers.h"

namespace fft::integration {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Runs fftconv on the given standard input and output; standard error is
// returned. With ignorePipes the program starts with SIGPIPE ignored, as
// Python's subprocess and many services start theirs.
// With fileLimit set, no file the program writes may grow past that many
// bytes (RLIMIT_FSIZE, SIGXFSZ ignored): a write beyond fails as on a full
// disk, with EFBIG; with temporaryFolder set, that is its TMPDIR.
ProcessResult RunOn(const std::vector<std::string>& args, int in, int out, bool ignorePipes = false,
                    rlim_t fileLimit = 0, const std::string& temporaryFolder = {}) {
    std::vector<std::string> argvStrings{kFftconvPath};
    argvStrings.insert(argvStrings.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (std::string& s : argvStrings) argv.push_back(s.data());
    argv.push_back(nullptr);
    int err[2];
    if (::pipe2(err, O_CLOEXEC) != 0) return {};
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::dup2(in, 0) < 0 || ::dup2(out, 1) < 0 || ::dup2(err[1], 2) < 0) ::_exit(126);
        if (ignorePipes) ::signal(SIGPIPE, SIG_IGN);
        if (fileLimit != 0) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{fileLimit, fileLimit};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(125);
        }
        if (!temporaryFolder.empty()) ::setenv("TMPDIR", temporaryFolder.c_str(), 1);
        ::execv(argvStrings[0].c_str(), argv.data());
        ::_exit(127);
    }
    ::close(err[1]);
    ProcessResult result;
    char buffer[4096];
    for (ssize_t n; (n = ::read(err[0], buffer, sizeof buffer)) != 0;) {
        if (n < 0) {
            if (errno == EINTR) continue;
            break;
        }
        result.err.append(buffer, static_cast<size_t>(n));
    }
    ::close(err[0]);
    int status = 0;
    if (pid > 0 && ::waitpid(pid, &status, 0) == pid && WIFEXITED(status)) {
        result.exitCode = WEXITSTATUS(status);
    }
    return result;
}

// 32 long documents one after the other: an output larger than a pipe holds.
std::vector<uint8_t> LargeDocument() {
    std::vector<uint8_t> large;
    for (int i = 0; i < 32; ++i) {
        const std::vector<uint8_t> part = LongDocument();
        large.insert(large.end(), part.begin(), part.end());
    }
    return large;
}

// Standard output opened on an input (`>> in.fft`, `1<> in.fft`) would
// grow or overwrite the input while it is read: that input is refused
// before a byte is written, as -o naming it is, in a batch as well; the
// other inputs are converted.
TEST(FftconvStandardOutput, AnInputThatIsStandardOutputIsRefusedBeforeAnyWrite) {
    struct Case {
        const char* name;
        std::vector<std::string> args;  // "V" stands for the input that is standard output
        int flags;                      // how standard output is opened on it
        bool fromStandardInput;         // the input is also standard input, given as "-"
        const char* expected;           // the refusal, with @ for the input's path
    };
    const std::string refused =
        "fftconv: cannot convert '@': standard output is the input '@' itself\n";
    const Case cases[] = {
        {"Appended", {"V"}, O_WRONLY | O_APPEND, false, refused.c_str()},
        {"OverwrittenInPlace", {"-t", "docx", "V"}, O_RDWR, false, refused.c_str()},
        {"InABatch", {"-q", "-j1", "OTHER", "V"}, O_WRONLY | O_APPEND, false, refused.c_str()},
        {"InAParallelBatch", {"-q", "-j4", "V", "OTHER", "V"}, O_WRONLY | O_APPEND, false, nullptr},
        {"StandardInput",
         {"-"},
         O_WRONLY | O_APPEND,
         true,
         "fftconv: cannot convert standard input: standard output is the same file as standard "
         "input\n"},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        const std::string victim = dir.Put("in.fft", ReadBytes(kSamplePath));
        const std::string other = dir.Put("other.fft", LongDocument());
        std::vector<std::string> args;
        for (const std::string& arg : c.args) {
            args.push_back(arg == "V" ? victim : arg == "OTHER" ? other : arg);
        }
        const int out = ::open(victim.c_str(), c.flags | O_CLOEXEC);
        const int in =
            ::open(c.fromStandardInput ? victim.c_str() : "/dev/null", O_RDONLY | O_CLOEXEC);
        ASSERT_GE(out, 0);
        ASSERT_GE(in, 0);
        const ProcessResult r = RunOn(args, in, out);
        ::close(out);
        ::close(in);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        const std::vector<uint8_t> original = ReadBytes(kSamplePath);
        std::vector<uint8_t> now = ReadBytes(victim);
        if (std::find(c.args.begin(), c.args.end(), "OTHER") != c.args.end()) {
            // The other input's output is appended, as asked; the input's
            // own bytes are untouched.
            ASSERT_GE(now.size(), original.size()) << c.name;
            now.resize(original.size());
            EXPECT_THAT(ReadFile(victim), HasSubstr(RunProgram(kFftconvPath, {other}).out))
                << c.name;
        }
        EXPECT_EQ(now, original) << c.name;
        if (c.expected != nullptr) {
            std::string expected = c.expected;
            for (size_t at = 0; (at = expected.find('@', at)) != std::string::npos;) {
                expected.replace(at, 1, victim);
                at += victim.size();
            }
            EXPECT_EQ(r.err, expected) << c.name;
        } else {
            const std::string line = "fftconv: cannot convert '" + victim +
                                     "': standard output is the input '" + victim + "' itself\n";
            EXPECT_EQ(r.err, line + line) << c.name;
        }
    }
}

// A standard output that can take nothing more (a pipe its reader closed,
// with SIGPIPE ignored; a full device) ends the batch at once with one line
// and exit status 1, as cat or sort do, instead of converting every input
// and saying so for each.
TEST(FftconvStandardOutput, AClosedPipeOrAFullDeviceStopsTheBatchWithOneLine) {
    const std::vector<std::string> inputs(400, kSamplePath);
    struct Case {
        const char* name;
        bool pipe;  // else /dev/full
        const char* line;
    };
    const Case cases[] = {
        {"AClosedPipe", true, "fftconv: cannot write standard output: Broken pipe\n"},
        {"AFullDevice", false, "fftconv: cannot write standard output: No space left on device\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args{"-j", "8", "-t", "json"};
        args.insert(args.end(), inputs.begin(), inputs.end());
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        int ends[2] = {-1, -1};
        std::thread reader;
        if (c.pipe) {
            ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
            // `head -c 1000`: reads a little, then goes.
            reader = std::thread([read = ends[0]] {
                char some[1000];
                for (size_t got = 0; got < sizeof some;) {
                    const ssize_t n = ::read(read, some + got, sizeof some - got);
                    if (n <= 0) break;
                    got += static_cast<size_t>(n);
                }
                ::close(read);
            });
        } else {
            ends[1] = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
        }
        const ProcessResult r = RunOn(args, in, ends[1], /*ignorePipes=*/true);
        if (reader.joinable()) reader.join();
        ::close(ends[1]);
        ::close(in);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        const std::vector<std::string> lines = Lines(r.err);
        EXPECT_EQ(lines.size(), 1u) << c.name;
        EXPECT_EQ(lines.empty() ? "" : lines[0] + "\n", c.line) << c.name;
    }
}

// A standard output left non-blocking by whoever opened it is waited on
// while its reader is slow, for one input streamed to it and for a batch's
// held outputs: nothing fails and nothing is lost.
TEST(FftconvStandardOutput, ANonBlockingPipeIsWaitedOnUntilItDrains) {
    const TempDir dir;
    const std::string doc = dir.Put("large.fft", LargeDocument());
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{doc}, std::vector<std::string>{"-q", "-j4", doc, doc, doc}}) {
        const std::string expected = RunProgram(kFftconvPath, args).out;
        ASSERT_GT(expected.size(), size_t{1} << 17);
        int ends[2];
        ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        ASSERT_EQ(::fcntl(ends[1], F_SETFL, ::fcntl(ends[1], F_GETFL) | O_NONBLOCK), 0);
        std::string got;
        std::thread reader([&got, read = ends[0]] {
            // Slow: the pipe fills before the first read.
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            char piece[4096];
            for (ssize_t n; (n = ::read(read, piece, sizeof piece)) > 0;) {
                got.append(piece, static_cast<size_t>(n));
            }
        });
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const ProcessResult r = RunOn(args, in, ends[1]);
        ::close(ends[1]);
        reader.join();
        ::close(ends[0]);
        ::close(in);
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "");
        EXPECT_TRUE(got == expected)
            << args.size() << " arguments: " << got.size() << " of " << expected.size() << " bytes";
    }
}

// Random bytes, the same on every run.
std::vector<uint8_t> Noise(size_t size) {
    std::vector<uint8_t> bytes(size);
    uint32_t state = 12345;
    for (uint8_t& byte : bytes) {
        state = state * 1103515245 + 12345;
        byte = static_cast<uint8_t>(state >> 16);
    }
    return bytes;
}

// Waits up to a generous while for pid to end; its exit status, or -1
// while it still runs.
int WaitAWhile(pid_t pid) {
    for (int i = 0; i < 600; ++i) {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -2;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// An input that cannot seek is copied whole into TMPDIR before it is
// converted, but one that does not look like Final-Form Text is refused from
// its first 64 KiB, before the rest is read: a stream of any size, or one
// that has not ended, fills no temporary folder. The input here never ends
// while fftconv runs.
TEST(FftconvStreamInputs, ANonDocumentStreamIsRefusedFromItsStartBeforeACopy) {
    struct Case {
        const char* name;
        bool fifo;       // else standard input
        bool withAFile;  // a batch: the sample follows it
    };
    const Case cases[] = {
        {"StandardInput", false, false},
        {"AFifo", true, false},
        {"AFifoInABatch", true, true},
    };
    for (const Case& c : cases) {
        const TempDir dir;
        const std::string fifo = dir.path() + "/pipe";
        int ends[2] = {-1, -1};
        std::vector<std::string> args{"-q"};
        if (c.fifo) {
            ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
            args.push_back(fifo);
        } else {
            ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
        }
        if (c.withAFile) args.push_back(kSamplePath);
        const std::string errPath = dir.path() + "/err";
        const int in = c.fifo ? ::open("/dev/null", O_RDONLY | O_CLOEXEC) : ends[0];
        const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
        const pid_t pid = StartProgram(kFftconvPath, args, in, out, err);
        ::close(in);
        ::close(out);
        ::close(err);
        const int write = c.fifo ? ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC) : ends[1];
        ASSERT_GE(write, 0);
        // More than the start looked at; the writer then holds the input open.
        const std::vector<uint8_t> noise = Noise(100 * 1024);
        ::signal(SIGPIPE, SIG_IGN);
        for (size_t done = 0; done < noise.size();) {
            const ssize_t n = ::write(write, noise.data() + done, noise.size() - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        const int exitCode = WaitAWhile(pid);
        ::close(write);
        if (exitCode == -1) ::waitpid(pid, nullptr, 0);
        EXPECT_EQ(exitCode, 1) << c.name << ": still reading an input that had not ended";
        const std::string name = c.fifo ? fifo : "-";
        const std::vector<std::string> lines = Lines(ReadFile(errPath));
        ASSERT_EQ(lines.size(), 1u) << c.name;
        EXPECT_THAT(lines[0],
                    StartsWith("fftconv: '" + name + "' does not look like Final-Form Text ("))
            << c.name;
        EXPECT_THAT(lines[0], HasSubstr("of its first 64 KiB are")) << c.name;
    }
}

// With --force nothing is recognised: the stream is copied to its end and
// converted.
TEST(FftconvStreamInputs, ForceCopiesAStreamThatIsNoDocumentWhole) {
    const TempFile noise(Noise(200 * 1024));
    const int in = ::open(noise.path().c_str(), O_RDONLY | O_CLOEXEC);
    int ends[2];
    ASSERT_EQ(::pipe2(ends, O_CLOEXEC), 0);
    std::thread feed([&] {
        char piece[4096];
        for (ssize_t n; (n = ::read(in, piece, sizeof piece)) > 0;) {
            if (::write(ends[1], piece, static_cast<size_t>(n)) != n) break;
        }
        ::close(ends[1]);
    });
    const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    const ProcessResult r = RunOn({"--force", "-t", "events"}, ends[0], out);
    feed.join();
    ::close(ends[0]);
    ::close(in);
    ::close(out);
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
}

// A line of a file list longer than any path is refused in its place with a
// line that names its start, however long it is, and the paths around it
// are converted; the list is read a piece at a time, never held whole.
TEST(FftconvFileLists, ALineLongerThanAnyPathIsRefusedNamingItsStart) {
    for (const bool nullSeparated : {false, true}) {
        const TempDir dir;
        const std::string a = dir.Put("a.fft", ReadBytes(kSamplePath));
        const std::string b = dir.Put("b.fft", LongDocument());
        const char end = nullSeparated ? '\0' : '\n';
        const std::string huge = "/" + std::string(3 << 20, 'x');
        const std::string list = dir.path() + "/list";
        {
            std::ofstream out(list, std::ios::binary);
            out << a << end << huge << end << b << end;
        }
        std::vector<std::string> args{"-q", "--files-from", list};
        if (nullSeparated) args.push_back("-0");
        const ProcessResult r = RunProgram(kFftconvPath, args);
        EXPECT_EQ(r.exitCode, 1) << nullSeparated;
        EXPECT_EQ(r.out, RunProgram(kFftconvPath, {a, b}).out) << nullSeparated;
        EXPECT_EQ(r.err, "fftconv: line 2 of the file list '" + list +
                             "' is too long for a path (PATH_MAX is 4096 bytes): '" +
                             huge.substr(0, 64) + "...'\n")
            << nullSeparated << ": " << r.err.size() << " bytes on standard error";
    }
}

// A list that opens but cannot be read says why.
TEST(FftconvFileLists, AListThatCannotBeReadSaysWhy) {
    const TempDir dir;
    const ProcessResult r = RunProgram(kFftconvPath, {"--files-from", dir.path()});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "fftconv: cannot read the file list '" + dir.path() + "': Is a directory\n");
}

// A link in a walked folder that loops (to itself, or two links to each
// other) is one failure naming it, in its place, as find(1) reports it, not
// a file left out without a word.
TEST(FftconvWalk, ALinkThatLoopsIsAFailureNamingIt) {
    for (const bool withAFile : {false, true}) {
        const TempDir dir;
        const std::string in = dir.path() + "/in";
        if (withAFile) dir.Put("in/a.fft", ReadBytes(kSamplePath));
        std::filesystem::create_directories(in);
        std::filesystem::create_symlink("loop.fft", in + "/loop.fft");
        std::filesystem::create_symlink("z2.fft", in + "/z1.fft");
        std::filesystem::create_symlink("z1.fft", in + "/z2.fft");
        const ProcessResult r = RunProgram(kFftconvPath, {"-q", "-r", in});
        EXPECT_EQ(r.exitCode, 1) << withAFile;
        const std::string loops = ": Too many levels of symbolic links\n";
        EXPECT_EQ(r.err, "fftconv: cannot follow the link '" + in + "/loop.fft'" + loops +
                             "fftconv: cannot follow the link '" + in + "/z1.fft'" + loops +
                             "fftconv: cannot follow the link '" + in + "/z2.fft'" + loops)
            << withAFile;
        EXPECT_EQ(r.out, withAFile ? RunProgram(kFftconvPath, {in + "/a.fft"}).out : "");
    }
}

// The progress lines drawn on a terminal of the given width (0: the
// terminal tells none), with COLUMNS set to columns when not null.
std::vector<std::string> ProgressOn(unsigned short width, const char* columns) {
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (master < 0 || ::grantpt(master) != 0 || ::unlockpt(master) != 0) return {};
    winsize size{};
    size.ws_row = 24;
    size.ws_col = width;
    ::ioctl(master, TIOCSWINSZ, &size);
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY | O_CLOEXEC);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    // The batch cannot end before the FIFO is written, so the bar is drawn.
    const TempDir dir;
    const std::string fifo = dir.path() + "/pipe";
    if (::mkfifo(fifo.c_str(), 0600) != 0) return {};
    const std::vector<std::string> args{kSamplePath, kSamplePath, fifo};
    if (columns != nullptr) ::setenv("COLUMNS", columns, 1);
    const pid_t pid = StartProgram(kFftconvPath, args, null, null, terminal);
    ::unsetenv("COLUMNS");
    ::close(terminal);
    ::close(null);
    std::string shown;
    char piece[4096];
    bool written = false;
    // The terminal's side reads EIO once fftconv, its last user, has ended.
    for (ssize_t n; (n = ::read(master, piece, sizeof piece)) > 0;) {
        shown.append(piece, static_cast<size_t>(n));
        if (!written && shown.find("\033[K") != std::string::npos) {
            const int write = ::open(fifo.c_str(), O_WRONLY | O_CLOEXEC);
            const std::string doc = ReadFile(kSamplePath);
            if (write >= 0 && ::write(write, doc.data(), doc.size()) < 0) break;
            ::close(write);
            written = true;
        }
    }
    ::close(master);
    ::waitpid(pid, nullptr, 0);
    // Each drawing is "\r", the line, then the erasure of the rest.
    std::vector<std::string> lines;
    for (size_t at = 0; (at = shown.find("\033[K", at)) != std::string::npos; at += 3) {
        const size_t from = shown.rfind('\r', at);
        if (from != std::string::npos) lines.push_back(shown.substr(from + 1, at - from - 1));
    }
    return lines;
}

// The progress bar fits the terminal it is drawn on, one column short of
// its width so that no drawing wraps, however narrow, and follows COLUMNS
// where the terminal tells no width.
TEST(FftconvProgress, TheBarIsNeverWiderThanTheTerminal) {
    struct Case {
        unsigned short width;
        const char* columns;
        size_t widest;
    };
    const Case cases[] = {{1, nullptr, 0}, {30, "200", 29}, {0, "20", 19}};
    for (const Case& c : cases) {
        const std::vector<std::string> lines = ProgressOn(c.width, c.columns);
        ASSERT_FALSE(lines.empty()) << c.width;
        size_t widest = 0;
        for (const std::string& line : lines) widest = std::max(widest, line.size());
        // Every line drawn here is wider than the room: the widest fills it.
        EXPECT_EQ(widest, c.widest)
            << "terminal of " << c.width << " columns, COLUMNS "
            << (c.columns != nullptr ? c.columns : "unset") << ": '" << lines.front() << "'";
    }
}

// A temporary file that cannot grow (a full TMPDIR) is told as the failure
// of the temporary folder, named, for the input whose conversion needed it:
// neither standard output nor the output file failed. An office package
// needs none: under the same limit it is written.
TEST(FftconvTemporaryFiles, AFullTemporaryFolderIsNamedNotTheOutput) {
    const TempDir dir;
    const std::string doc = dir.Put("large.fft", LargeDocument());
    const std::string temporary = dir.path() + "/tmp";
    std::filesystem::create_directories(temporary);
    const std::string docx = dir.path() + "/out.docx";
    struct Case {
        const char* name;
        std::vector<std::string> args;
        size_t fileLimit;  // what a file may grow to
    };
    const Case cases[] = {
        // The spools compress this repetitive document to a few KiB.
        {"JsonSpools", {"-t", "json", "--with-events", doc}, 1024},
        {"HeldOutputsOfABatch", {"-q", "-j2", doc, doc}, 100 * 1024},
    };
    const std::string line = "fftconv: cannot convert '" + doc +
                             "': cannot write a temporary file in '" + temporary +
                             "': File too large";
    for (const Case& c : cases) {
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const ProcessResult r = RunOn(c.args, in, out, false, c.fileLimit, temporary);
        ::close(in);
        ::close(out);
        EXPECT_EQ(r.exitCode, 1) << c.name;
        const std::vector<std::string> lines = Lines(r.err);
        EXPECT_FALSE(lines.empty()) << c.name;
        for (const std::string& each : lines) EXPECT_EQ(each, line) << c.name;
    }
    // Under a limit that its output just fits, which its XML, many times
    // larger, would pass.
    for (const char* format : {"docx", "odt"}) {
        const int in = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        const int out = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
        const ProcessResult whole = RunOn({"-t", format, "-o", docx, doc}, in, out);
        EXPECT_EQ(whole.exitCode, 0) << format << ": " << whole.err;
        const auto size = static_cast<rlim_t>(std::filesystem::file_size(docx));
        const ProcessResult r =
            RunOn({"-t", format, "-o", docx, doc}, in, out, false, size + 1, temporary);
        ::close(in);
        ::close(out);
        EXPECT_EQ(r.exitCode, 0) << format << ": " << r.err;
    }
}

}  // namespace
}  // namespace fft::integration
