// fftconv where the system gives less than usual or takes it away: no
// /proc (a minimal container), too few threads for the workers asked for,
// and a SIGKILL in the middle of a batch.
#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>

#include <filesystem>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "helpers.h"

namespace fft::integration {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

const std::string kRefusingCallsPath = FFT_REFUSING_CALLS_PATH;

const std::vector<uint8_t> kSmall = {0xC1, 0xC2, 0x0D, 0xC3};  // "AB", a break, "C"

// A shell command word.
std::string Quoted(const std::string& word) {
    std::string quoted = "'";
    for (const char c : word) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The hidden names left in folder: temporary outputs that were never renamed.
std::vector<std::string> Hidden(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        const std::string name = entry.path().filename().string();
        if (name[0] == '.') names.push_back(name);
    }
    return names;
}

// The dynamic loader finds libfftut.so through $ORIGIN, which it reads from
// /proc/self/exe too: without /proc it is found by LD_LIBRARY_PATH instead.
std::string LibraryPath() {
    return "LD_LIBRARY_PATH=" + Quoted(fs::path(kUtilityPath).parent_path().string()) + " ";
}

// text without the lines a sanitizer's runtime adds ("==PID==WARNING: ...",
// where it cannot read /proc either).
std::string WithoutSanitizerLines(const std::string& text) {
    std::string kept;
    for (const std::string& line : Lines(text)) {
        if (line.rfind("==", 0) != 0) kept += line + "\n";
    }
    return kept;
}

// Runs script in a user and mount namespace of its own with an empty tmpfs
// over /proc; nullopt where the kernel refuses the namespace or the mount,
// or where fftconv cannot run at all there (a sanitizer's runtime reads
// /proc).
std::optional<ProcessResult> WithoutProc(const std::string& script) {
    const ProcessResult probe = RunProgram(
        "/usr/bin/unshare",
        {"-rm", "/bin/sh", "-c",
         "mount -t tmpfs none /proc && " + LibraryPath() + Quoted(kFftconvPath) + " --version"});
    if (probe.exitCode != 0) return std::nullopt;
    return RunProgram("/usr/bin/unshare",
                      {"-rm", "/bin/sh", "-c", "mount -t tmpfs none /proc && " + script});
}

// Without /proc an unnamed file is linked by its descriptor; where the
// kernel refuses that too, the output goes to a named temporary file, the
// first one copied there from its unnamed file.
class FftconvWithoutProc : public ::testing::TestWithParam<bool> {};

TEST_P(FftconvWithoutProc, WritesOutputsAndFindsTheModule) {
    const bool noDescriptorLinks = GetParam();
    const TempDir dir;
    const std::string a = dir.Put("in/a.fft", kSmall);
    const std::string b = dir.Put("in/b.fft", kSmall);
    const std::string out = dir.path() + "/np";
    fs::create_directory(out);
    const std::string bin = fs::path(kFftconvPath).parent_path().string();
    const std::string refusing =
        noDescriptorLinks ? Quoted(kRefusingCallsPath) + " --no-descriptor-links " : "";
    if (noDescriptorLinks && RunProgram(kRefusingCallsPath, {"/bin/true"}).exitCode != 0) {
        GTEST_SKIP() << "no system call can be refused here";
    }
    const std::string run = LibraryPath() + refusing + Quoted(kFftconvPath) + " -q ";
    // A new output, the same replaced, a batch into a folder, the program
    // found by its name on PATH, the module beside it either way, and
    // standard input, whose copy cannot be read through /proc.
    const std::string script =
        run + "-o " + Quoted(out + "/a.txt") + " " + Quoted(a) + " && " + run + "-o " +
        Quoted(out + "/a.txt") + " " + Quoted(a) + " && " + run + "-o " + Quoted(out) + " " +
        Quoted(a) + " " + Quoted(b) + " && PATH=" + Quoted(bin) + ":\"$PATH\" " + LibraryPath() +
        (noDescriptorLinks ? refusing + Quoted(bin + "/fftconv") : std::string("fftconv")) +
        " -q -o " + Quoted(out + "/p.txt") + " " + Quoted(a) + " && " + run + "-o " +
        Quoted(out + "/s.txt") + " - < " + Quoted(a);
    const std::optional<ProcessResult> r = WithoutProc(script);
    if (!r)
        GTEST_SKIP() << "the kernel refuses a user and mount namespace (unshare -rm), or "
                        "fftconv cannot run without /proc (a sanitizer's runtime)";
    EXPECT_EQ(r->exitCode, 0) << r->err;
    EXPECT_EQ(WithoutSanitizerLines(r->err), "");
    for (const char* name : {"a.txt", "b.txt", "p.txt", "s.txt"}) {
        EXPECT_EQ(ReadFile(out + "/" + name), "AB\nC\n") << name;
    }
    EXPECT_THAT(Hidden(out), ::testing::IsEmpty());
}

INSTANTIATE_TEST_SUITE_P(Links, FftconvWithoutProc, ::testing::Bool(), [](const auto& param) {
    return std::string(param.param ? "NoDescriptorLinks" : "DescriptorLinks");
});

// Too few threads for the workers: the limit on processes (threads count
// as processes), or an address space too small for their stacks. fftconv
// goes on with the workers it could start, the calling thread at least,
// and says so in one line.
struct ThreadLimitCase {
    const char* name;
    std::vector<std::string> limit;  // the command that sets it, run in front of fftconv
};

void PrintTo(const ThreadLimitCase& c, std::ostream* out) { *out << c.name; }

class FftconvThreadLimit : public ::testing::TestWithParam<ThreadLimitCase> {};

TEST_P(FftconvThreadLimit, GoesOnWithTheWorkersItCouldStart) {
    const TempDir dir;
    std::vector<std::string> args = GetParam().limit;
    for (const std::string& part : std::vector<std::string>{kFftconvPath, "-q", "-j", "64", "-t",
                                                            "text", "-o", dir.path() + "/out/"}) {
        args.push_back(part);
    }
    // Enough inputs for threads in the looks in front of the batch too.
    std::vector<std::string> names;
    for (int i = 0; i < 100; ++i) {
        names.push_back("d" + std::to_string(i) + ".fft");
        args.push_back(dir.Put("in/" + names.back(), kSmall));
    }
    // Another user (as root) must reach the files.
    fs::permissions(dir.path(), fs::perms::all);
    // The limit may stop the program before it starts (a sanitizer's shadow
    // memory needs more address space than that).
    std::vector<std::string> probe = GetParam().limit;
    probe.insert(probe.end(), {kFftconvPath, "--version"});
    if (RunProgram(probe[0], std::vector<std::string>(probe.begin() + 1, probe.end())).exitCode !=
        0) {
        GTEST_SKIP() << "fftconv cannot start under this limit at all";
    }
    const ProcessResult r =
        RunProgram(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    if (r.exitCode == 0 && r.err.empty()) GTEST_SKIP() << "the limit refused no thread";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::MatchesRegex(
                           "fftconv: could start only ([1-9]|[1-5][0-9]|6[0-3]) of 64 worker "
                           "threads \\([^)]+\\); going on with ([1-9]|[1-5][0-9]|6[0-3])\n"));
    for (const std::string& name : names) {
        const std::string out = dir.path() + "/out/" + name.substr(0, name.size() - 4) + ".txt";
        EXPECT_EQ(ReadFile(out), "AB\nC\n") << out;
    }
}

// As root the process limit holds only for another user. A leak check at
// the end (AddressSanitizer's) needs a thread of its own, so it is left out.
std::vector<std::string> AsOneProcess() {
    const char* asan = std::getenv("ASAN_OPTIONS");
    std::vector<std::string> limit = {
        "/usr/bin/env", "ASAN_OPTIONS=" + std::string(asan ? asan : "") + ":detect_leaks=0"};
    if (::geteuid() == 0) {
        limit.insert(limit.end(),
                     {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    }
    limit.insert(limit.end(), {"/usr/bin/prlimit", "--nproc=1"});
    return limit;
}

INSTANTIATE_TEST_SUITE_P(Limits, FftconvThreadLimit,
                         ::testing::Values(ThreadLimitCase{"Processes", AsOneProcess()},
                                           // Stacks of 256 MiB in 2 GiB.
                                           ThreadLimitCase{"AddressSpace",
                                                           {"/usr/bin/prlimit", "--stack=268435456",
                                                            "--as=2147483648"}}),
                         [](const auto& param) { return std::string(param.param.name); });

// An office package deflates its large part on worker threads where it
// can start them: a process that may start none deflates it on its own
// thread, into the same bytes.
TEST(FftconvThreadLimit, AnOfficePackageIsDeflatedWithoutWorkers) {
    const TempDir dir;
    std::vector<uint8_t> large;
    for (int i = 0; i < 32; ++i) {
        const std::vector<uint8_t> part = LongDocument();
        large.insert(large.end(), part.begin(), part.end());
    }
    const std::string input = dir.Put("large.fft", large);
    fs::permissions(dir.path(), fs::perms::all);
    for (const char* format : {"docx", "odt"}) {
        const std::string free = dir.path() + "/free." + format;
        const std::string limited = dir.path() + "/limited." + format;
        const ProcessResult whole =
            RunProgram(kFftconvPath, {"-q", "-t", format, "-o", free, input});
        ASSERT_EQ(whole.exitCode, 0) << whole.err;
        std::vector<std::string> args = AsOneProcess();
        args.insert(args.end(), {kFftconvPath, "-q", "-t", format, "-o", limited, input});
        const ProcessResult r =
            RunProgram(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
        EXPECT_EQ(r.exitCode, 0) << format << ": " << r.err;
        EXPECT_EQ(WithoutSanitizerLines(r.err), "") << format;
        EXPECT_EQ(ReadFile(limited), ReadFile(free)) << format;
    }
}

// On a file system without unnamed files each output is written under a
// temporary name: also into a folder that is not there yet.
TEST(FftconvWithoutUnnamedFiles, WritesIntoANewFolder) {
    if (RunProgram(kRefusingCallsPath, {"/bin/true"}).exitCode != 0) {
        GTEST_SKIP() << "no system call can be refused here";
    }
    const TempDir dir;
    const std::string a = dir.Put("in/a.fft", kSmall);
    const std::string b = dir.Put("in/b.fft", kSmall);
    const std::string out = dir.path() + "/new/out";
    const ProcessResult r = RunProgram(
        kRefusingCallsPath, {"--no-unnamed-files", kFftconvPath, "-q", "-o", out + "/", a, b});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadFile(out + "/a.txt"), "AB\nC\n");
    EXPECT_EQ(ReadFile(out + "/b.txt"), "AB\nC\n");
    EXPECT_THAT(Hidden(out), ::testing::IsEmpty());
}

// SIGKILL cannot be caught, so no clean-up in the process sees it: a batch
// replacing its outputs, killed at random moments, leaves every output
// whole (the old one or the new) and no temporary name behind, once the
// names it had in flight have been removed for it.
// With unnamed files, or with named ones where the file system has none.
class FftconvKilled : public ::testing::TestWithParam<bool> {};

TEST_P(FftconvKilled, LeavesNoTemporaryNameWhereOutputsAreReplaced) {
    const bool named = GetParam();
    if (named && RunProgram(kRefusingCallsPath, {"/bin/true"}).exitCode != 0) {
        GTEST_SKIP() << "no system call can be refused here";
    }
    const std::string program = named ? kRefusingCallsPath : kFftconvPath;
    const TempDir dir;
    std::vector<uint8_t> document;
    for (int i = 0; i < 500; ++i) document.insert(document.end(), kSmall.begin(), kSmall.end());
    std::vector<std::string> args = {"-q", "-j", "8", "-o", dir.path() + "/out/"};
    if (named) args.insert(args.begin(), {"--no-unnamed-files", kFftconvPath});
    for (int i = 0; i < 300; ++i)
        args.push_back(dir.Put("in/d" + std::to_string(i) + ".fft", document));
    const std::string out = dir.path() + "/out";
    ASSERT_EQ(RunProgram(program, args).exitCode, 0);
    const std::string expected = ReadFile(out + "/d0.txt");
    ASSERT_FALSE(expected.empty());

    // The kills fall anywhere in the time a whole run takes.
    const auto begin = std::chrono::steady_clock::now();
    ASSERT_EQ(RunProgram(program, args).exitCode, 0);
    const auto whole = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - begin);
    const unsigned seed = std::random_device{}();
    std::mt19937 random(seed);
    std::uniform_int_distribution<int64_t> moment(0, whole.count());
    const int devNull = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    ASSERT_GE(devNull, 0);
    size_t leftovers = 0;
    for (int kill = 0; kill < 200; ++kill) {
        const pid_t pid = StartProgram(program, args, devNull, devNull, devNull);
        ASSERT_GT(pid, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(moment(random)));
        ::kill(pid, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(pid, &status, 0), pid);
        // What was in flight goes once the process is gone; a moment is
        // given for that.
        std::vector<std::string> hidden = Hidden(out);
        for (int wait = 0; !hidden.empty() && wait < 200; ++wait) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
            hidden = Hidden(out);
        }
        leftovers += hidden.size();
        for (const std::string& name : hidden) fs::remove(out + "/" + name);
    }
    ::close(devNull);
    EXPECT_EQ(leftovers, 0u) << "seed " << seed << ", a whole run " << whole.count() << " us";
    for (int i = 0; i < 300; ++i) {
        const std::string output = out + "/d" + std::to_string(i) + ".txt";
        ASSERT_EQ(ReadFile(output), expected) << output << ", seed " << seed;
    }
}

INSTANTIATE_TEST_SUITE_P(Files, FftconvKilled, ::testing::Bool(), [](const auto& param) {
    return std::string(param.param ? "Named" : "Unnamed");
});

}  // namespace
}  // namespace fft::integration
