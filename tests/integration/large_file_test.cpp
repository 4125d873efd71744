// A sparse file larger than 4 GiB read through the POSIX host file with the
// 64-bit entries and without them: the stream keeps reading across the
// 4 GiB mark, the positions the host exchanges are the low 32 bits, and the
// tab-stop restoration at the start of every resumed read returns to the
// whole position, never to the position modulo 4 GiB.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <ostream>
#include <string>
#include <tuple>
#include <vector>

#include "fftut.h"
#include "host/host_file.h"
#include "host/module.h"
#include "host/session.h"

namespace {

constexpr uint64_t kGiB = uint64_t{1} << 30;
constexpr uint64_t kFileSize = 5 * kGiB;
constexpr uint64_t kTextAt = 4 * kGiB + 100;                        // past the 32-bit range
constexpr uint64_t kSecondStopAt = 4 * kGiB + 512 * (kGiB / 1024);  // another buffer
constexpr uint64_t kLastAt = kFileSize - 1;

// Where the file defines its tab stops.
enum class Definition { None, AtStart, PastFourGiB };

void PrintTo(Definition d, std::ostream* os) {
    *os << (d == Definition::None      ? "none"
            : d == Definition::AtStart ? "at the start"
                                       : "past 4 GiB");
}

constexpr uint64_t DefinitionAt(Definition d) {
    return d == Definition::AtStart ? 0 : 4 * kGiB + 50;
}

// Two stops, in columns 9 and 17.
const std::vector<uint8_t> kDefinition = {0x2B, 0xD2, 0x09, 0x01, 0x00, 0x00,
                                          0x00, 0x09, 0x03, 0x00, 0x11};

// What one read reported.
struct Sink : fft::host::Sink {
    std::vector<uint32_t> chars;
    int tabStops = 0;
    int failures = 0;
    void EmitChar(uint32_t ch) override { chars.push_back(ch); }
    void AddTabStop(const TabStopRecord&) override { ++tabStops; }
    void ReportFailure(uint32_t code) override {
        EXPECT_EQ(code, FFT_FAILURE_TAB_RESTORE);
        ++failures;
    }
    int32_t EmitBreak(uint32_t kind, uint32_t) override { return kind == 1 ? 1 : 0; }
    void Clear() { *this = Sink(); }
};

// A sparse file of zero bytes (controls that report nothing) with a few
// text bytes and carriage returns above 4 GiB, and perhaps a definition.
class SparseFile {
   public:
    explicit SparseFile(Definition definition) {
        const char* dir = std::getenv("TMPDIR");
        path_ = std::string(dir != nullptr ? dir : "/tmp") + "/fft-large-XXXXXX";
        const int fd = mkstemp(path_.data());
        if (fd < 0) return;
        ok_ = ftruncate(fd, static_cast<off_t>(kFileSize)) == 0 &&
              Put(fd, kTextAt, {0xC1, 0xC2, 0x0D, 0xC3}) && Put(fd, kSecondStopAt, {0x0D, 0xC5}) &&
              Put(fd, kLastAt, {0xC4}) &&
              (definition == Definition::None || Put(fd, DefinitionAt(definition), kDefinition));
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
// over and never end). A restoration past 4 GiB that must leave the buffer
// goes to the definition and back with the 64-bit entries; without them it
// is left out (failure 9) and the read goes on where it stands.
class LargeFile : public ::testing::TestWithParam<std::tuple<Definition, bool>> {};

TEST_P(LargeFile, ReadsAcross4GiB) {
    const auto [definition, offer64] = GetParam();
    SparseFile sparse(definition);
    if (!sparse.ok()) GTEST_SKIP() << "cannot create a sparse file of 5 GiB in " << sparse.path();

    std::string error;
    auto module = fft::host::Module::Load(FFT_MODULE_PATH, error);
    ASSERT_NE(module, nullptr) << error;
    auto file = fft::host::PosixHostFile::Open(sparse.path(), offer64, error);
    ASSERT_NE(file, nullptr) << error;

    // A large buffer keeps the number of refills small.
    const uint32_t kb = 65536;
    UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb);
    Sink sink;
    auto session = fft::host::Session::Start(*module, file->file(), sink, error);
    UTSetGlobalOption(FFT_OPTION_BUFFER_KB, nullptr, 0);
    ASSERT_NE(session, nullptr) << error;
    FileTypeInfo info{};
    ASSERT_EQ(session->Open(info), 0);
    ASSERT_EQ(session->Section(), 0);
    const bool defined = definition != Definition::None;

    // The first read stops at the carriage return above 4 GiB.
    ASSERT_EQ(session->Read(), 0);
    EXPECT_EQ(sink.chars, (std::vector<uint32_t>{0xC1, 0xC2}));
    EXPECT_EQ(sink.tabStops, defined ? 2 : 0);  // the definition itself
    const fft::host::Position afterBreak = session->Record();
    EXPECT_EQ(afterBreak.offset, static_cast<uint32_t>(kTextAt + 3));
    EXPECT_EQ(file->calls().seek + file->calls().seek64, 0u);  // straight through: no seek
    EXPECT_EQ(file->calls().tell64 > 0, offer64);
    EXPECT_EQ(file->calls().tell > 0, !offer64);

    // The second read restores the stops and goes on from the break to the
    // next one. A definition past 4 GiB is still in the buffer; one at the
    // start needs the 64-bit entries.
    sink.Clear();
    ASSERT_EQ(session->Read(), 0);
    EXPECT_EQ(sink.chars, (std::vector<uint32_t>{0xC3}));
    const bool reachable = definition == Definition::PastFourGiB || offer64;
    EXPECT_EQ(sink.tabStops, defined && reachable ? 2 : 0);
    EXPECT_EQ(sink.failures, defined && !reachable ? 1 : 0);
    EXPECT_EQ(session->Record().offset, static_cast<uint32_t>(kSecondStopAt + 1));

    // The third read's definition lies outside the buffer in either case,
    // and the read goes on to the end of the file.
    sink.Clear();
    ASSERT_EQ(session->Read(), -1);
    EXPECT_EQ(sink.chars, (std::vector<uint32_t>{0xC5, 0xC4}));
    EXPECT_EQ(sink.tabStops, defined && offer64 ? 2 : 0);
    EXPECT_EQ(sink.failures, defined && !offer64 ? 1 : 0);
    EXPECT_EQ(session->Record().offset, static_cast<uint32_t>(kFileSize));
    EXPECT_EQ(file->position(), kFileSize);
    if (!offer64) {
        EXPECT_EQ(file->calls().seek, 0u);  // never to a place 32 bits cannot name
    }
}

std::string Name(const ::testing::TestParamInfo<std::tuple<Definition, bool>>& p) {
    const char* definitions[] = {"NoDefinition", "DefinitionAtTheStart", "DefinitionPastFourGiB"};
    return std::string(definitions[static_cast<int>(std::get<0>(p.param))]) +
           (std::get<1>(p.param) ? "With64BitEntries" : "Only32BitEntries");
}

INSTANTIATE_TEST_SUITE_P(HostFiles, LargeFile,
                         ::testing::Combine(::testing::Values(Definition::None, Definition::AtStart,
                                                              Definition::PastFourGiB),
                                            ::testing::Bool()),
                         Name);

}  // namespace
