// The POSIX host file's check that its file is still the one it opened:
// what another process may do to an input between its open and the end of
// its conversion, and which of those count as a change.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "host/host_file.h"

namespace fft::hosttest {
namespace {

namespace fs = std::filesystem;

// A folder of its own for each case, removed afterwards.
class Folder {
   public:
    Folder() {
        std::string pattern = ::testing::TempDir() + "/host-file-XXXXXX";
        path_ = ::mkdtemp(pattern.data()) != nullptr ? pattern : "";
    }
    ~Folder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    const std::string& path() const { return path_; }

   private:
    std::string path_;
};

void Write(const std::string& path, const std::string& bytes, std::ios::openmode mode = {}) {
    std::ofstream(path, std::ios::binary | mode) << bytes;
}

// Sets the modification time to a fixed moment long past, so that any
// later write is a different time, however coarse the file system's clock.
void Backdate(const std::string& path) {
    const struct timespec times[2] = {{1000000000, 0}, {1000000000, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
}

struct ChangeCase {
    const char* name;
    std::function<void(const std::string& path)> act;  // on the opened file's path
    bool changed;
};

void PrintTo(const ChangeCase& c, std::ostream* out) { *out << c.name; }

class HostFileChange : public ::testing::TestWithParam<ChangeCase> {};

TEST_P(HostFileChange, IsSeenBetweenOpenAndTheEndCheck) {
    const Folder folder;
    ASSERT_FALSE(folder.path().empty());
    const std::string path = folder.path() + "/doc.fft";
    Write(path, "\xC1\xC2\x0D\xC3");
    Backdate(path);
    std::string error;
    const auto file = host::PosixHostFile::Open(path, true, error);
    ASSERT_TRUE(file) << error;
    GetParam().act(path);
    EXPECT_EQ(file->ChangedSinceOpen(), GetParam().changed);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HostFileChange,
    ::testing::Values(
        ChangeCase{"Untouched", [](const std::string&) {}, false},
        // Only the change time moves: the contents are the same.
        ChangeCase{"ModeChanged",
                   [](const std::string& p) { EXPECT_EQ(::chmod(p.c_str(), 0600), 0); }, false},
        ChangeCase{
            "LinkedElsewhere",
            [](const std::string& p) { EXPECT_EQ(::link(p.c_str(), (p + ".link").c_str()), 0); },
            false},
        ChangeCase{"Truncated",
                   [](const std::string& p) { EXPECT_EQ(::truncate(p.c_str(), 2), 0); }, true},
        ChangeCase{"TruncatedToNothing",
                   [](const std::string& p) { EXPECT_EQ(::truncate(p.c_str(), 0), 0); }, true},
        ChangeCase{"Appended", [](const std::string& p) { Write(p, "\xC4", std::ios::app); }, true},
        // Same size, other bytes: only the modification time tells.
        ChangeCase{"RewrittenInPlace",
                   [](const std::string& p) {
                       Write(p, "\xC5\xC6\x0D\xC7", std::ios::in | std::ios::out);
                   },
                   true},
        // Another file of the same size and time renamed over the name.
        ChangeCase{"ReplacedByRename",
                   [](const std::string& p) {
                       Write(p + ".new", "\xC1\xC2\x0D\xC3");
                       Backdate(p + ".new");
                       EXPECT_EQ(std::rename((p + ".new").c_str(), p.c_str()), 0);
                   },
                   true},
        ChangeCase{"Removed", [](const std::string& p) { EXPECT_EQ(::unlink(p.c_str()), 0); },
                   true},
        ChangeCase{"MovedAway",
                   [](const std::string& p) {
                       EXPECT_EQ(std::rename(p.c_str(), (p + ".old").c_str()), 0);
                   },
                   true}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace fft::hosttest
