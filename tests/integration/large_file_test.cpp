// A sparse file larger than 4 GiB read through the POSIX host file with the
// 64-bit entries: the stream keeps reading across the 4 GiB mark, and the
// positions the host exchanges are the low 32 bits.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "fftut.h"
#include "host_file.h"
#include "module.h"
#include "session.h"

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kFileSize = 5 * kGiB;
constexpr uint64_t kTextAt = 4 * kGiB + 100;  // past the 32-bit range
constexpr uint64_t kLastAt = kFileSize - 1;

struct Chars : fft::host::Sink {
    std::vector<uint32_t> chars;
    int stopAnswer = 1;
    void EmitChar(uint32_t ch) override { chars.push_back(ch); }
    int32_t EmitBreak(uint32_t kind, uint32_t) override { return kind == 1 ? stopAnswer : 0; }
};

// A sparse file of zero bytes (controls that report nothing) with a few
// text bytes and a carriage return above 4 GiB.
class SparseFile {
   public:
    SparseFile() {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir != nullptr ? dir : "/tmp") + "/fft-large-XXXXXX";
        const int fd = mkstemp(path_.data());
        if (fd < 0) return;
        ok_ = ftruncate(fd, static_cast<off_t>(kFileSize)) == 0 &&
              Put(fd, kTextAt, {0xC1, 0xC2, 0x0D, 0xC3}) && Put(fd, kLastAt, {0xC4});
        close(fd);
    }
    ~SparseFile() { unlink(path_.c_str()); }
    bool ok() const { return ok_; }
    const std::string& path() const { return path_; }

   private:
    static bool Put(int fd, uint64_t at, std::vector<uint8_t> bytes) {
        return pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(at)) ==
               static_cast<ssize_t>(bytes.size());
    }
    std::string path_;
    bool ok_ = false;
};

// Over the 64-bit entries, and over the 32-bit ones alone: a host reading
// straight through stands where the stream expects, so the stream reads on
// past 4 GiB without a seek (a seek to the low half would start the file
// over and never end).
class LargeFile : public ::testing::TestWithParam<bool> {};

TEST_P(LargeFile, ReadsAcrossFourGiB) {
    const bool offer64 = GetParam();
    SparseFile sparse;
    if (!sparse.ok()) GTEST_SKIP() << "cannot create a sparse file of 5 GiB in " << sparse.path();

    std::string error;
    auto module = fft::host::Module::Load(FFT_MODULE_PATH, error);
    ASSERT_NE(module, nullptr) << error;
    auto file = fft::host::PosixHostFile::Open(sparse.path(), offer64, error);
    ASSERT_NE(file, nullptr) << error;

    // A large buffer keeps the number of refills small.
    const uint32_t kb = 65536;
    UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb);
    Chars sink;
    auto session = fft::host::Session::Start(*module, file->file(), sink, error);
    UTSetGlobalOption(FFT_OPTION_BUFFER_KB, nullptr, 0);
    ASSERT_NE(session, nullptr) << error;
    FileTypeInfo info{};
    ASSERT_EQ(session->Open(info), 0);
    ASSERT_EQ(session->Section(), 0);

    // The first read stops at the carriage return above 4 GiB.
    ASSERT_EQ(session->Read(), 0);
    EXPECT_EQ(sink.chars, (std::vector<uint32_t>{0xC1, 0xC2}));
    const fft::host::Position afterBreak = session->Record();
    EXPECT_EQ(afterBreak.offset, static_cast<uint32_t>(kTextAt + 3));
    EXPECT_EQ(file->calls().seek + file->calls().seek64, 0u);  // straight through: no seek
    EXPECT_EQ(file->calls().tell64 > 0, offer64);
    EXPECT_EQ(file->calls().tell > 0, !offer64);

    // The next read goes on from there to the end of the file.
    sink.chars.clear();
    ASSERT_EQ(session->Read(), -1);
    EXPECT_EQ(sink.chars, (std::vector<uint32_t>{0xC3, 0xC4}));
    EXPECT_EQ(session->Record().offset, static_cast<uint32_t>(kFileSize));
    EXPECT_EQ(file->position(), kFileSize);
}

INSTANTIATE_TEST_SUITE_P(HostFiles, LargeFile, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& p) {
                             return std::string(p.param ? "With64BitEntries" : "Only32BitEntries");
                         });

}  // namespace
