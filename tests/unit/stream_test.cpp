// The buffered input stream: refills and the host calls they make, the end
// marker, tell and seek, words and skips, the buffer size, creation and
// tear-down.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "bytes.h"
#include "fftut.h"
#include "frame/routines.h"
#include "host/memory_file.h"
#include "platform/heap.h"
#include "stream/local_stream.h"

namespace fft::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;

constexpr uint32_t kDefaultSize = 2048;

// Bytes whose value tells their offset apart within any 251-byte window and
// across every buffer boundary of a power-of-two buffer.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> out(n);
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(i % 251);
    return out;
}

// Statuses that mean failure: the module's own small codes and two whose low
// 16 bits are 0.
const int32_t kFailStatuses[] = {0, 0x10000, INT32_MIN};

bool Uses64(host::FileVariant v) { return v == host::FileVariant::With64; }

std::string TellLine(host::FileVariant v) { return Uses64(v) ? "tell64" : "tell"; }

std::string SeekLine(host::FileVariant v, uint64_t offset) {
    return Uses64(v) ? "seek64 " + std::to_string(offset) + " 0" : "seek " + std::to_string(offset);
}

std::string ReadLine(uint32_t size, uint32_t got) {
    return "read " + std::to_string(size) + " -> " + std::to_string(got);
}

// The calls of one refill that finds the file where the stream expects it.
std::vector<std::string> Refill(host::FileVariant v, uint32_t got, uint32_t size = kDefaultSize) {
    return {"getInfo 24", TellLine(v), ReadLine(size, got)};
}

std::vector<std::string> Join(std::initializer_list<std::vector<std::string>> parts) {
    std::vector<std::string> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

uint32_t Tell(LocalStream* s) {
    uint32_t position = 0xDEADBEEF;
    EXPECT_EQ(VwStreamTell(s, &position), 0);
    return position;
}

int32_t Seek(LocalStream* s, uint32_t target) { return VwStreamSeek(s, &target); }

void Take(LocalStream* s, size_t n) {
    for (size_t i = 0; i < n; ++i) (void)ReadByte(s);
}

// Streams made here are destroyed, and option 112 unset, after each test.
class StreamTest : public ::testing::Test {
   protected:
    void TearDown() override {
        for (LocalStream* s : streams_) DestroyStream(s);
        UTSetGlobalOption(FFT_OPTION_BUFFER_KB, nullptr, 0);
    }

    LocalStream* Open(host::MemoryFile& file) {
        LocalStream* s = CreateStream(file.file());
        EXPECT_NE(s, nullptr);
        streams_.push_back(s);
        return s;
    }

   private:
    std::vector<LocalStream*> streams_;
};

struct VariantCase {
    const char* name;
    host::FileVariant variant;
    int32_t failStatus;  // what the file answers when it refuses or fails
};

void PrintTo(const VariantCase& c, std::ostream* os) { *os << c.name; }

class StreamRefill : public StreamTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(StreamRefill, OneTellAndReadPerBuffer) {
    host::MemoryFile file(Pattern(3000), GetParam().variant);
    file.failStatus = GetParam().failStatus;
    LocalStream* s = Open(file);
    EXPECT_THAT(file.calls, IsEmpty());  // creation asks the file nothing

    std::vector<uint8_t> got;
    for (int i = 0; i < 3000; ++i) got.push_back(static_cast<uint8_t>(ReadByte(s)));
    EXPECT_EQ(ReadByte(s), kEndMarker);
    EXPECT_EQ(got, file.data);
    const host::FileVariant v = GetParam().variant;
    EXPECT_THAT(file.calls,
                ElementsAreArray(Join({Refill(v, 2048), Refill(v, 952), Refill(v, 0)})));
}

TEST_P(StreamRefill, SeeksOnlyWhenTheFileMoved) {
    const host::FileVariant v = GetParam().variant;
    host::MemoryFile file(Pattern(3000), v);
    file.failStatus = GetParam().failStatus;
    LocalStream* s = Open(file);
    Take(s, 2048);
    file.position = 5;  // the host used the file in between
    file.ClearCalls();
    EXPECT_EQ(ReadByte(s), file.data[2048]);
    EXPECT_THAT(file.calls, ElementsAre("getInfo 24", TellLine(v), SeekLine(v, 2048),
                                        ReadLine(kDefaultSize, 952)));
}

TEST_P(StreamRefill, FailedSeekEndsTheBuffer) {
    const host::FileVariant v = GetParam().variant;
    host::MemoryFile file(Pattern(3000), v);
    file.failStatus = GetParam().failStatus;
    LocalStream* s = Open(file);
    Take(s, 2048);
    file.position = 5;
    file.failSeekFrom = 1;
    file.ClearCalls();
    const std::vector<std::string> positionOnly = {"getInfo 24", TellLine(v), SeekLine(v, 2048)};
    const std::vector<std::string> failedPositioning = {"getInfo 24", TellLine(v),
                                                        SeekLine(v, 2048) + " -> fail"};

    EXPECT_EQ(ReadByte(s), kEndMarker);
    EXPECT_THAT(file.calls, ElementsAreArray(failedPositioning));  // no read attempted
    EXPECT_EQ(s->base, 2048);
    EXPECT_EQ(s->filled, 0u);
    EXPECT_EQ(s->count, 0);
    EXPECT_EQ(Tell(s), 2048u);

    file.ClearCalls();
    EXPECT_EQ(ReadByte(s), kEndMarker);
    EXPECT_THAT(file.calls, ElementsAreArray(failedPositioning));

    file.failSeekFrom = 0;
    file.ClearCalls();
    EXPECT_EQ(ReadByte(s), file.data[2048]);
    EXPECT_THAT(file.calls, ElementsAreArray(Join({positionOnly, {ReadLine(kDefaultSize, 952)}})));
}

TEST_P(StreamRefill, FailingTellCountsAsZero) {
    const host::FileVariant v = GetParam().variant;
    host::MemoryFile file(Pattern(3000), v);
    file.failStatus = GetParam().failStatus;
    file.tellFails = true;
    LocalStream* s = Open(file);
    // At base 0 the preset 0 matches: no seek. At 2048 it costs one seek.
    Take(s, 2049);
    EXPECT_THAT(file.calls, ElementsAreArray(Join({Refill(v, 2048),
                                                   {"getInfo 24", TellLine(v), SeekLine(v, 2048),
                                                    ReadLine(kDefaultSize, 952)}})));
}

INSTANTIATE_TEST_SUITE_P(
    StreamFiles, StreamRefill,
    ::testing::Values(
        VariantCase{"Only32", host::FileVariant::Only32, 0},
        VariantCase{"With64", host::FileVariant::With64, 0},
        VariantCase{"GetInfoFails", host::FileVariant::GetInfoFails, 0},
        VariantCase{"GetInfoFailsInHighBits", host::FileVariant::GetInfoFails, 0x10000},
        VariantCase{"GetInfoFailsNegative", host::FileVariant::GetInfoFails, INT32_MIN},
        VariantCase{"Seek64WithoutTell64", host::FileVariant::Seek64WithoutTell64, 0},
        VariantCase{"With64FailingInHighBits", host::FileVariant::With64, 0x10000}),
    [](const ::testing::TestParamInfo<VariantCase>& p) { return std::string(p.param.name); });

TEST_F(StreamTest, FailingReadIsTheEndAndALaterRefillReadsAgain) {
    for (const int32_t status : kFailStatuses) {
        host::MemoryFile file(Pattern(3000));
        file.failStatus = status;
        LocalStream* s = Open(file);
        Take(s, 2048);
        file.failReadFrom = 2;
        file.ClearCalls();
        EXPECT_EQ(ReadByte(s), kEndMarker) << status;
        EXPECT_THAT(file.calls, ElementsAre("getInfo 24", "tell", "read 2048 -> fail"));
        EXPECT_EQ(s->filled, 0u);
        EXPECT_EQ(s->count, 0);
        EXPECT_EQ(Tell(s), 2048u);

        file.failReadFrom = 0;
        file.ClearCalls();
        EXPECT_EQ(ReadByte(s), file.data[2048]) << status;
        EXPECT_THAT(file.calls, ElementsAreArray(Refill(host::FileVariant::Only32, 952)));
    }
}

TEST_F(StreamTest, EveryByteAfterTheEndCallsReadAgain) {
    host::MemoryFile file(Pattern(5));
    LocalStream* s = Open(file);
    Take(s, 5);
    EXPECT_EQ(file.reads, 1u);
    for (uint64_t extra = 1; extra <= 3; ++extra) {
        EXPECT_EQ(ReadByte(s), kEndMarker);
        EXPECT_EQ(file.reads, 1u + extra);
        EXPECT_EQ(Tell(s), 5u);
    }
    // A file that grows is read on: the end leaves no lasting flag.
    file.data.push_back(0x77);
    EXPECT_EQ(ReadByte(s), 0x77);
}

TEST_F(StreamTest, EmptyFile) {
    host::MemoryFile file({});
    LocalStream* s = Open(file);
    EXPECT_EQ(ReadByte(s), kEndMarker);
    EXPECT_EQ(Tell(s), 0u);
    EXPECT_THAT(file.calls, ElementsAreArray(Refill(host::FileVariant::Only32, 0)));
}

TEST_F(StreamTest, FileOfExactlyOneBuffer) {
    for (const uint32_t kb : {0u, 1u, 4u}) {  // 0: the option unset
        if (kb != 0) UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb);
        const uint32_t size = kb == 0 ? kDefaultSize : kb * 1024;
        host::MemoryFile file(Pattern(size));
        LocalStream* s = Open(file);
        std::vector<uint8_t> got;
        for (uint32_t i = 0; i < size; ++i) got.push_back(static_cast<uint8_t>(ReadByte(s)));
        EXPECT_EQ(got, file.data) << kb;
        EXPECT_EQ(Tell(s), size);
        EXPECT_EQ(ReadByte(s), kEndMarker);
        EXPECT_EQ(Tell(s), size);
        EXPECT_THAT(file.calls,
                    ElementsAreArray(Join({Refill(host::FileVariant::Only32, size, size),
                                           Refill(host::FileVariant::Only32, 0, size)})));
    }
}

TEST_F(StreamTest, TellCountsTheBytesTaken) {
    for (const size_t k : {0u, 1u, 2047u, 2048u, 2049u, 2999u, 3000u}) {
        host::MemoryFile file(Pattern(3000));
        LocalStream* s = Open(file);
        Take(s, k);
        EXPECT_EQ(Tell(s), k);
    }
}

TEST_F(StreamTest, SeekInsideTheBufferCallsNoHostRoutine) {
    host::MemoryFile file(Pattern(3000));
    LocalStream* s = Open(file);
    Take(s, 10);
    file.ClearCalls();
    // Back over taken bytes, to the start, forward, and to the last byte.
    for (const uint32_t target : {3u, 0u, 9u, 2000u, 1u, 2047u}) {
        EXPECT_EQ(Seek(s, target), 0);
        EXPECT_EQ(Tell(s), target);
        EXPECT_EQ(ReadByte(s), file.data[target]) << target;
        EXPECT_EQ(Tell(s), target + 1);
    }
    EXPECT_THAT(file.calls, IsEmpty());
    EXPECT_EQ(ReadByte(s), file.data[2048]);  // the buffer was used up at 2047
    EXPECT_THAT(file.calls, ElementsAreArray(Refill(host::FileVariant::Only32, 952)));
}

TEST_F(StreamTest, SeekToTheCurrentPosition) {
    host::MemoryFile file(Pattern(3000));
    LocalStream* s = Open(file);

    Take(s, 10);  // buffered bytes remain: nothing changes
    file.ClearCalls();
    EXPECT_EQ(Seek(s, Tell(s)), 0);
    EXPECT_THAT(file.calls, IsEmpty());
    EXPECT_EQ(ReadByte(s), file.data[10]);

    Take(s, 2048 - 11);  // count 0: the position is base + filled, outside
    ASSERT_EQ(s->count, 0);
    file.ClearCalls();
    EXPECT_EQ(Seek(s, 2048), 0);
    EXPECT_THAT(file.calls, ElementsAre("seek 2048"));
    EXPECT_EQ(ReadByte(s), file.data[2048]);
}

class StreamSeekOutside : public StreamTest, public ::testing::WithParamInterface<VariantCase> {};

TEST_P(StreamSeekOutside, GoesThroughTheHostsThirtyTwoBitSeek) {
    const host::FileVariant v = GetParam().variant;
    host::MemoryFile file(Pattern(3000), v);
    LocalStream* s = Open(file);
    Take(s, 10);
    file.ClearCalls();

    EXPECT_EQ(Seek(s, 2500), 0);
    EXPECT_THAT(file.calls, ElementsAre("seek 2500"));
    EXPECT_EQ(s->base, 2500);
    EXPECT_EQ(s->filled, 0u);
    EXPECT_EQ(s->count, 0);
    EXPECT_EQ(Tell(s), 2500u);
    file.ClearCalls();
    EXPECT_EQ(ReadByte(s), file.data[2500]);
    EXPECT_THAT(file.calls, ElementsAreArray(Refill(v, 500)));  // the file stands at base

    file.ClearCalls();
    EXPECT_EQ(Seek(s, 100), 0);  // before the buffer
    EXPECT_THAT(file.calls, ElementsAre("seek 100"));
    EXPECT_EQ(ReadByte(s), file.data[100]);
}

TEST_P(StreamSeekOutside, FailingSeekIsMinusOneWithBaseAtTarget) {
    const host::FileVariant v = GetParam().variant;
    for (const int32_t status : kFailStatuses) {
        host::MemoryFile file(Pattern(3000), v);
        file.failStatus = status;
        LocalStream* s = Open(file);
        Take(s, 10);
        file.failSeekFrom = 1;
        file.ClearCalls();

        EXPECT_EQ(Seek(s, 2500), -1) << status;
        EXPECT_THAT(file.calls, ElementsAre("seek 2500 -> fail"));
        EXPECT_EQ(s->base, 2500);
        EXPECT_EQ(s->filled, 0u);
        EXPECT_EQ(s->count, 0);
        EXPECT_EQ(Tell(s), 2500u);

        // The file still stands at 2048: the next refill positions again.
        file.failSeekFrom = 0;
        file.ClearCalls();
        EXPECT_EQ(ReadByte(s), file.data[2500]);
        EXPECT_THAT(file.calls, ElementsAre("getInfo 24", TellLine(v), SeekLine(v, 2500),
                                            ReadLine(kDefaultSize, 500)));
    }
}

TEST_P(StreamSeekOutside, PositionsOf2GiBAndUpAreUnsigned) {
    const host::FileVariant v = GetParam().variant;
    host::MemoryFile file(Pattern(3000), v);
    file.origin = 0x80000000u;
    LocalStream* s = Open(file);

    EXPECT_EQ(Seek(s, 0x80000000u), 0);
    EXPECT_THAT(file.calls, ElementsAre("seek 2147483648"));
    EXPECT_EQ(s->base, int64_t{0x80000000});
    EXPECT_EQ(Tell(s), 0x80000000u);

    file.ClearCalls();
    EXPECT_EQ(ReadByte(s), file.data[0]);
    EXPECT_THAT(file.calls, ElementsAreArray(Refill(v, 2048)));  // no seek: base matches
    EXPECT_EQ(Tell(s), 0x80000001u);

    file.ClearCalls();
    EXPECT_EQ(Seek(s, 0x80000010u), 0);  // inside the buffer
    EXPECT_THAT(file.calls, IsEmpty());
    EXPECT_EQ(ReadByte(s), file.data[0x10]);

    EXPECT_EQ(Seek(s, 0xFFFFFFF0u), 0);
    EXPECT_THAT(file.calls, ElementsAre("seek 4294967280"));
    EXPECT_EQ(s->base, int64_t{0xFFFFFFF0});
    EXPECT_EQ(Tell(s), 0xFFFFFFF0u);
}

TEST_P(StreamSeekOutside, ARefillPastFourGiBReadsWhereItStands) {
    // The second buffer starts at 2^32. The 64-bit routines compare all 64
    // bits; over the 32-bit ones the host's tell gives the low half, which
    // matches, so the stream reads on without a seek.
    const host::FileVariant v = GetParam().variant;
    host::MemoryFile file(Pattern(3000), v);
    file.origin = 0xFFFFF800u;
    LocalStream* s = Open(file);
    EXPECT_EQ(Seek(s, 0xFFFFF800u), 0);
    Take(s, 2048);
    file.ClearCalls();
    EXPECT_EQ(ReadByte(s), file.data[2048]);
    EXPECT_THAT(file.calls, ElementsAreArray(Refill(v, 952)));
    EXPECT_EQ(s->base, int64_t{0x100000000});
    EXPECT_EQ(Tell(s), 1u);  // the low 32 bits
}

TEST(StreamBeyondFourGiB, A32BitHostElsewhereEndsTheFileInsteadOfWrappingAround) {
    // A 32-bit seek to the low half of a base past 4 GiB would go back to
    // the file's beginning and read it again, without end on a large file.
    host::MemoryFile file(Pattern(3000), host::FileVariant::Only32);
    file.origin = 0xFFFFF800u;
    LocalStream* s = CreateStream(file.file());
    ASSERT_NE(s, nullptr);
    const uint32_t start = 0xFFFFF800u;
    EXPECT_EQ(VwStreamSeek(s, &start), 0);
    for (int i = 0; i < 2048; ++i) (void)ReadByte(s);
    file.position = 5;  // the host no longer stands at 2^32
    file.ClearCalls();
    EXPECT_EQ(ReadByte(s), kEndMarker);
    EXPECT_THAT(file.calls, ElementsAre("getInfo 24", "tell"));
    EXPECT_EQ(ReadByte(s), kEndMarker);  // and again: never a seek, never a read
    EXPECT_EQ(file.reads, 1u);
    EXPECT_EQ(file.seeks, 1u);
    DestroyStream(s);
}

INSTANTIATE_TEST_SUITE_P(StreamFiles, StreamSeekOutside,
                         ::testing::Values(VariantCase{"Only32", host::FileVariant::Only32, 0},
                                           VariantCase{"With64", host::FileVariant::With64, 0}),
                         [](const ::testing::TestParamInfo<VariantCase>& p) {
                             return std::string(p.param.name);
                         });

TEST_F(StreamTest, ReadWordTakesTwoBytesHighFirst) {
    struct WordCase {
        std::vector<uint8_t> bytes;
        uint16_t word;
    };
    const WordCase cases[] = {
        {Bytes({0x01, 0x02}), 0x0102},
        {Bytes({0xFF, 0xFE}), 0xFFFE},
        {Bytes({0x01}), 0x00FF},  // second byte past the end counts as -1
        {Bytes({0x80}), 0x7FFF},
        {Bytes({0x00}), 0xFFFF},
        {{}, 0xFEFF},  // wholly past the end
    };
    for (const WordCase& c : cases) {
        host::MemoryFile file(c.bytes);
        LocalStream* s = Open(file);
        EXPECT_EQ(ReadWord(s), c.word) << c.bytes.size() << " bytes";
    }

    host::MemoryFile across(Pattern(2049));  // one byte in each of two buffers
    LocalStream* s = Open(across);
    SkipBytes(2047, s);
    EXPECT_EQ(ReadWord(s), across.data[2047] * 256 + across.data[2048]);
}

TEST_F(StreamTest, SkipBytes) {
    host::MemoryFile file(Pattern(70000));
    LocalStream* s = Open(file);
    SkipBytes(0, s);
    EXPECT_THAT(file.calls, IsEmpty());
    EXPECT_EQ(Tell(s), 0u);
    SkipBytes(0xFFFF, s);
    EXPECT_EQ(Tell(s), 65535u);
    EXPECT_EQ(ReadByte(s), file.data[65535]);

    // Past the end every remaining byte of the count costs one refill.
    host::MemoryFile shortFile(Pattern(10));
    LocalStream* t = Open(shortFile);
    SkipBytes(20, t);
    EXPECT_EQ(shortFile.reads, 11u);
    EXPECT_EQ(Tell(t), 10u);
}

TEST_F(StreamTest, SkipBytesLeavesTheStreamAndTheHostAsTakingEachByteWould) {
    // Skipping takes the buffered bytes in one step; a twin stream takes
    // the same bytes one by one with ReadByte. Both must make the same host
    // calls and end in the same state, refills and end-of-file attempts
    // included.
    struct SkipCase {
        size_t fileSize;
        size_t takenBefore;
        uint16_t n;
    };
    const SkipCase cases[] = {
        {3000, 10, 100},     // inside the buffer
        {3000, 10, 2038},    // up to the buffer's last byte: no refill yet
        {3000, 10, 2039},    // one byte into the next buffer
        {9000, 0, 4096},     // two whole buffers
        {70000, 1, 0xFFFF},  // across many refills
        {10, 3, 20},         // past the end: a refill attempt per byte
        {2048, 2048, 5},     // from a used-up buffer at the end of the file
        {0, 0, 3},           // an empty file
        {3000, 2500, 0},     // nothing
    };
    for (const SkipCase& c : cases) {
        host::MemoryFile skipped(Pattern(c.fileSize));
        host::MemoryFile taken(Pattern(c.fileSize));
        LocalStream* a = Open(skipped);
        LocalStream* b = Open(taken);
        Take(a, c.takenBefore);
        Take(b, c.takenBefore);
        skipped.ClearCalls();
        taken.ClearCalls();
        SkipBytes(c.n, a);
        Take(b, c.n);
        const std::string what = std::to_string(c.fileSize) + " bytes, " +
                                 std::to_string(c.takenBefore) + " taken, skip " +
                                 std::to_string(c.n);
        EXPECT_EQ(skipped.calls, taken.calls) << what;
        EXPECT_EQ(a->count, b->count) << what;
        EXPECT_EQ(a->filled, b->filled) << what;
        EXPECT_EQ(a->base, b->base) << what;
        EXPECT_EQ(a->next - a->buffer, b->next - b->buffer) << what;
        EXPECT_EQ(ReadByte(a), ReadByte(b)) << what;
        EXPECT_EQ(skipped.calls, taken.calls) << what;
    }
}

TEST_F(StreamTest, BufferSizeFollowsOption112) {
    struct SizeCase {
        bool set;
        uint32_t kb;
        uint32_t bytes;
    };
    const SizeCase cases[] = {
        {false, 0, 2048},
        {true, 8, 8192},
        {true, 0, 2048},
        {true, 1, 1024},
        {true, 65536, 67108864},
        {true, 70000, 67108864},
        {true, 0xFFFFFFFF, 67108864},
    };
    for (const SizeCase& c : cases) {
        if (c.set) {
            UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &c.kb, sizeof c.kb);
        } else {
            UTSetGlobalOption(FFT_OPTION_BUFFER_KB, nullptr, 0);
        }
        host::MemoryFile file(Pattern(100));
        LocalStream* s = Open(file);
        EXPECT_EQ(s->bufferSize, c.bytes) << c.kb;
        EXPECT_EQ(ReadByte(s), 0);
        EXPECT_THAT(file.calls, ElementsAreArray(Refill(host::FileVariant::Only32, 100, c.bytes)));
    }
}

// The slots VwLocalUp leaves in a record: every accepted ID filled.
void ExpectSlotsReset(const FilterProc* proc) {
    for (int id = 0; id < kRoutineSlotCount; ++id) {
        if (IsAcceptedRoutineId(id)) {
            EXPECT_NE(proc->slots[id], nullptr) << id;
        } else {
            EXPECT_EQ(proc->slots[id], nullptr) << id;
        }
    }
}

TEST(StreamLifetime, LocalUpCreatesTheStreamAndLocalDownHandsTheFileBack) {
    host::MemoryFile file(Pattern(10));
    FilterProc* proc = VwAllocProc();
    ResetHeapFaults();
    LocalStream* s = nullptr;
    VwLocalUp(file.file(), &s, proc);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(ThreadHeapFaults().allocations, 2u);  // the record and its buffer
    EXPECT_EQ(s->file, file.file());
    EXPECT_EQ(s->base, 0);
    EXPECT_EQ(s->filled, 0u);
    EXPECT_EQ(s->count, 0);
    EXPECT_EQ(proc->stream, nullptr);  // left to open
    ExpectSlotsReset(proc);

    HostFile* back = nullptr;
    VwLocalDown(s, &back);
    EXPECT_EQ(back, file.file());
    EXPECT_EQ(ThreadHeapFaults().frees, 2u);
    EXPECT_THAT(file.calls, IsEmpty());  // neither read nor closed
    VwFreeProc(proc);
}

TEST(StreamLifetime, RefusedAllocationGivesNullAndFreesWhatWasTaken) {
    for (const uint64_t failAt : {1u, 2u}) {  // the record, then its buffer
        host::MemoryFile file(Pattern(10));
        FilterProc* proc = VwAllocProc();
        ResetHeapFaults(failAt);
        auto* s = reinterpret_cast<LocalStream*>(&file);  // must be overwritten
        VwLocalUp(file.file(), &s, proc);
        EXPECT_EQ(s, nullptr) << failAt;
        const HeapFaultPlan& heap = ThreadHeapFaults();
        EXPECT_EQ(heap.allocations, failAt);
        EXPECT_EQ(heap.refused, 1u);
        EXPECT_EQ(heap.allocations - heap.refused, heap.frees) << failAt;
        EXPECT_EQ(proc->stream, nullptr);
        ExpectSlotsReset(proc);  // reset anyway
        EXPECT_THAT(file.calls, IsEmpty());
        ResetHeapFaults();
        VwFreeProc(proc);
    }
}

}  // namespace
}  // namespace fft::test
