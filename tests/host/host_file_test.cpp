// The POSIX host file's check that its file is still the one it opened:
// what another process may do to an input between its open and the end of
// its conversion, and which of those count as a change; and its sample of
// the file's start, which the module's reads then use.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "host/host_file.h"

namespace fft::hosttest {
namespace {

namespace fs = std::filesystem;

constexpr size_t kLimit = 64 * 1024;  // the sample's limit, as recognition asks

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

// What a sequence of reads and seeks through the host routines gives: each
// read's status, filled count and bytes, in order.
std::string ReadThrough(HostFile* file, uint64_t size) {
    std::string seen;
    std::vector<uint8_t> buffer(5000);
    const auto read = [&](uint32_t want) {
        uint32_t filled = 0;
        const int32_t status = file->read(file, buffer.data(), want, &filled);
        seen += std::to_string(status) + ":" + std::to_string(filled) + ":";
        seen.append(reinterpret_cast<const char*>(buffer.data()), filled);
        seen += '|';
    };
    // The module's pattern: buffers from the start to past the end, a seek
    // back to a point inside, and reads of odd sizes from there.
    for (uint64_t at = 0; at <= size + 2048; at += 2048) read(2048);
    file->seek(file, 0, static_cast<uint32_t>(size / 2));
    read(51);
    read(4999);
    read(1);
    file->seek(file, 0, static_cast<uint32_t>(size + 10));
    read(100);
    return seen;
}

class HostFileSample : public ::testing::TestWithParam<size_t> {};

// Every size around the sample's limit: the sample holds the file's first
// bytes, and the reads after it give what they give without one.
TEST_P(HostFileSample, LeavesTheReadsAsTheyAre) {
    const Folder folder;
    ASSERT_FALSE(folder.path().empty());
    const size_t size = GetParam();
    std::string bytes(size, '\0');
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(0x40 + i * 7 % 191);
    const std::string path = folder.path() + "/doc.fft";
    Write(path, bytes);
    std::string error;
    const auto plain = host::PosixHostFile::Open(path, true, error);
    const auto sampled = host::PosixHostFile::Open(path, true, error);
    ASSERT_TRUE(plain && sampled) << error;

    std::span<const uint8_t> sample;
    ASSERT_TRUE(sampled->Sample(kLimit, sample));
    EXPECT_EQ(std::string(sample.begin(), sample.end()), bytes.substr(0, kLimit));
    EXPECT_EQ(sampled->calls().read, 0u);  // not one of the module's reads
    EXPECT_EQ(ReadThrough(sampled->file(), size), ReadThrough(plain->file(), size));
    EXPECT_EQ(sampled->position(), plain->position());
    EXPECT_EQ(sampled->calls().read, plain->calls().read);
    EXPECT_FALSE(sampled->ChangedSinceOpen());
}

INSTANTIATE_TEST_SUITE_P(Sizes, HostFileSample,
                         ::testing::Values(0, 1, 2048, kLimit - 1, kLimit, kLimit + 1,
                                           3 * kLimit + 5));

// A sample that met the end of the file stands for it: bytes appended later
// are not read, and the change is told.
TEST(HostFileSample, AFileGrownAfterItsSampleIsTold) {
    const Folder folder;
    const std::string path = folder.path() + "/doc.fft";
    Write(path, "\xC1\xC2\xC3");
    Backdate(path);
    std::string error;
    const auto file = host::PosixHostFile::Open(path, true, error);
    ASSERT_TRUE(file) << error;
    std::span<const uint8_t> sample;
    ASSERT_TRUE(file->Sample(kLimit, sample));
    Write(path, "\xC4\xC5", std::ios::app);
    HostFile* host = file->file();
    uint8_t buffer[16];
    uint32_t filled = 0;
    ASSERT_EQ(host->read(host, buffer, sizeof buffer, &filled), 0);
    EXPECT_EQ(filled, 3u);
    EXPECT_TRUE(file->ChangedSinceOpen());
}

// A file whose size says 0 but which holds bytes all the same, and one
// whose reads fail: the sample goes by what the reads give.
TEST(HostFileSample, GoesByTheReadsNotTheSize) {
    std::string error;
    const auto status = host::PosixHostFile::Open("/proc/self/status", true, error);
    ASSERT_TRUE(status) << error;
    ASSERT_EQ(status->size(), 0u);
    std::span<const uint8_t> sample;
    ASSERT_TRUE(status->Sample(kLimit, sample));
    EXPECT_NE(std::string(sample.begin(), sample.end()).find("Name:"), std::string::npos);

    const auto memory = host::PosixHostFile::Open("/proc/self/mem", true, error);
    ASSERT_TRUE(memory) << error;
    EXPECT_FALSE(memory->Sample(kLimit, sample));
    EXPECT_EQ(memory->readError(), EIO);
}

}  // namespace
}  // namespace fft::hosttest
