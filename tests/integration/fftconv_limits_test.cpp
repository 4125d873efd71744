// fftconv where the system gives less than usual: no /proc (a minimal
// container), and too few threads for the workers asked for.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace fft::integration
