// fftconv where the system gives less than usual: no /proc (a minimal
// container), and too few threads for the workers asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "helpers.h"

namespace fft::integration {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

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

// Runs script in a user and mount namespace of its own with an empty tmpfs
// over /proc; nullopt where the kernel refuses the namespace or the mount.
std::optional<ProcessResult> WithoutProc(const std::string& script) {
    const ProcessResult probe =
        RunProgram("/usr/bin/unshare", {"-rm", "/bin/sh", "-c", "mount -t tmpfs none /proc"});
    if (probe.exitCode != 0) return std::nullopt;
    return RunProgram("/usr/bin/unshare",
                      {"-rm", "/bin/sh", "-c", "mount -t tmpfs none /proc && " + script});
}

// The dynamic loader finds libfftut.so through $ORIGIN, which it reads from
// /proc/self/exe too: without /proc it is found by LD_LIBRARY_PATH instead.
std::string LibraryPath() {
    return "LD_LIBRARY_PATH=" + Quoted(fs::path(kUtilityPath).parent_path().string()) + " ";
}

TEST(FftconvWithoutProc, WritesNewAndReplacedOutputsAndFindsTheModule) {
    const TempDir dir;
    const std::string a = dir.Put("in/a.fft", kSmall);
    const std::string b = dir.Put("in/b.fft", kSmall);
    const std::string out = dir.path() + "/np";
    const std::string bin = fs::path(kFftconvPath).parent_path().string();
    const std::string run = LibraryPath() + Quoted(kFftconvPath) + " -q ";
    // A new output, the same replaced, a batch into a folder, and the program
    // found by its name on PATH, the module beside it either way.
    const std::string script = run + "-o " + Quoted(out + "/a.txt") + " " + Quoted(a) + " && " +
                               run + "-o " + Quoted(out + "/a.txt") + " " + Quoted(a) + " && " +
                               run + "-o " + Quoted(out) + " " + Quoted(a) + " " + Quoted(b) +
                               " && PATH=" + Quoted(bin) + ":\"$PATH\" " + LibraryPath() +
                               "fftconv -q -o " + Quoted(out + "/p.txt") + " " + Quoted(a);
    const std::optional<ProcessResult> r = WithoutProc(script);
    if (!r) GTEST_SKIP() << "the kernel refuses a user and mount namespace (unshare -rm)";
    EXPECT_EQ(r->exitCode, 0) << r->err;
    EXPECT_EQ(r->err, "");
    for (const char* name : {"a.txt", "b.txt", "p.txt"}) {
        EXPECT_EQ(ReadFile(out + "/" + name), "AB\nC\n") << name;
    }
    EXPECT_THAT(Hidden(out), ::testing::IsEmpty());
}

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
    for (const std::string& part : std::vector<std::string>{
             kFftconvPath, "-q", "-j", "64", "-t", "text", "-o", dir.path() + "/out/"}) {
        args.push_back(part);
    }
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) {
        names.push_back("d" + std::to_string(i) + ".fft");
        args.push_back(dir.Put("in/" + names.back(), kSmall));
    }
    // Another user (as root) must reach the files.
    fs::permissions(dir.path(), fs::perms::all);
    // The limit may stop the program before it starts (a sanitizer's shadow
    // memory needs more address space than that).
    std::vector<std::string> probe = GetParam().limit;
    probe.insert(probe.end(), {kFftconvPath, "--version"});
    if (RunProgram(probe[0], std::vector<std::string>(probe.begin() + 1, probe.end())).exitCode != 0) {
        GTEST_SKIP() << "fftconv cannot start under this limit at all";
    }
    const ProcessResult r =
        RunProgram(args[0], std::vector<std::string>(args.begin() + 1, args.end()));
    if (r.exitCode == 0 && r.err.empty()) GTEST_SKIP() << "the limit refused no thread";
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_THAT(r.err, ::testing::MatchesRegex(
                           "fftconv: could start only ([1-9]|1[0-9]) of 20 worker threads "
                           "\\([^)]+\\); going on with ([1-9]|1[0-9])\n"));
    for (const std::string& name : names) {
        const std::string out = dir.path() + "/out/" + name.substr(0, name.size() - 4) + ".txt";
        EXPECT_EQ(ReadFile(out), "AB\nC\n") << out;
    }
}

// As root the process limit holds only for another user.
std::vector<std::string> AsOneProcess() {
    std::vector<std::string> limit;
    if (::geteuid() == 0) {
        limit = {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    }
    limit.insert(limit.end(), {"/usr/bin/prlimit", "--nproc=1"});
    return limit;
}

INSTANTIATE_TEST_SUITE_P(
    Limits, FftconvThreadLimit,
    ::testing::Values(ThreadLimitCase{"Processes", AsOneProcess()},
                      // Stacks of 256 MiB in 2 GiB.
                      ThreadLimitCase{"AddressSpace",
                                      {"/usr/bin/prlimit", "--stack=268435456", "--as=2147483648"}}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace fft::integration
