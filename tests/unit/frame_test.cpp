// The instance record and its save data, the output-routine registry, the
// entry-point table and the filter information.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "document.h"
#include "frame/routines.h"
#include "platform/heap.h"
#include "stream/local_stream.h"

namespace fft::test {
namespace {

using ::testing::ElementsAreArray;
using ::testing::MatchesRegex;

// Erases the routine's real signature so it can go into a slot of the common type. The cast itself
// calls nothing; whoever calls the slot must use the signature that belongs to its ID.
template <typename Fn>
SORoutine AsRoutine(Fn fn) {
    return reinterpret_cast<SORoutine>(fn);
}

// Copies the whole record, pointers and padding included, so comparing two snapshots reveals a
// write to any byte. Compare snapshots of the same record only: self holds the record's own
// address and therefore differs between instances.
std::vector<uint8_t> RecordBytes(const FilterProc* proc) {
    const auto* p = reinterpret_cast<const uint8_t*>(proc);
    return {p, p + sizeof(FilterProc)};
}

// An instance with its routine slots reset, as VwLocalUp leaves it.
struct ResetInstance {
    host::MemoryFile file;
    FilterProc* proc = VwAllocProc();
    LocalStream* stream = nullptr;
    // Members are initialized in declaration order, so the file and the record both exist before
    // VwLocalUp ties them to a stream. With no bytes given, the stream sits on an empty file.
    explicit ResetInstance(std::vector<uint8_t> bytes = {}) : file(std::move(bytes)) {
        VwLocalUp(file.file(), &stream, proc);
    }
    // The stream goes down while its record and file are still alive. The file is a member and is
    // destroyed only after this body ends, so the handle returned in back needs no release here.
    ~ResetInstance() {
        HostFile* back = nullptr;
        VwLocalDown(stream, &back);
        VwFreeProc(proc);
    }
    // A copy would hold the same stream and record pointers, and both destructors would then take
    // them down and free them.
    ResetInstance(const ResetInstance&) = delete;
    ResetInstance& operator=(const ResetInstance&) = delete;
};

// Host routines that count their calls and keep the user words they got.
struct Calls {
    int count = 0;
    uint32_t user1 = 0;
    uint32_t user2 = 0;
};
Calls gCharCalls;
Calls gTabStopCalls;

// Replaces the whole tally in one assignment, so the user words are those of the latest call. The
// tally is a global shared by the tests: clear it before the run to be measured.
int32_t CountChar(uint32_t, uint32_t u1, uint32_t u2) {
    gCharCalls = {gCharCalls.count + 1, u1, u2};
    return 0;
}
int32_t CountTabStop(const TabStopRecord*, uint32_t u1, uint32_t u2) {
    gTabStopCalls = {gTabStopCalls.count + 1, u1, u2};
    return 0;
}

// ---- Instance record ------------------------------------------------------

TEST(FrameInstance, AllocGivesAZeroFilledRecordThatFreeReleases) {
    // Starts the heap counters afresh, so the counts below cover this record alone: one
    // allocation, then one free.
    ResetHeapFaults();
    FilterProc* proc = VwAllocProc();
    ASSERT_NE(proc, nullptr);
    EXPECT_EQ(ThreadHeapFaults().allocations, 1u);
    // Filled with 0xAA first, so the zeros expected below can only have come from VwGetData.
    std::vector<uint8_t> save(FFT_SAVE_DATA_SIZE, 0xAA);
    VwGetData(save.data(), proc);
    EXPECT_EQ(save, std::vector<uint8_t>(FFT_SAVE_DATA_SIZE, 0));
    for (const SORoutine slot : proc->slots) EXPECT_EQ(slot, nullptr);
    EXPECT_EQ(proc->stream, nullptr);
    // The record carries its own address, and VwFreeProc depends on it: with self null it releases
    // nothing.
    EXPECT_EQ(proc->self, proc);
    VwFreeProc(proc);
    EXPECT_EQ(ThreadHeapFaults().frees, 1u);
}

// The argument 1 makes the first allocation fail. A refused allocation must leave nothing behind
// to free, hence the zero free count.
TEST(FrameInstance, AllocReturnsNullWhenTheHeapRefuses) {
    ResetHeapFaults(1);
    EXPECT_EQ(VwAllocProc(), nullptr);
    EXPECT_EQ(ThreadHeapFaults().refused, 1u);
    EXPECT_EQ(ThreadHeapFaults().frees, 0u);
    // Lifts the refusal again; otherwise it could hit an allocation in a later test on this
    // thread.
    ResetHeapFaults();
}

// Freeing is attempted twice on one record: with self null the free count stays 0, and with self
// restored it becomes 1. The restoring step also keeps the test from leaking the record.
TEST(FrameInstance, FreeWithNullSelfReleasesNothing) {
    FilterProc* proc = VwAllocProc();
    ResetHeapFaults();
    proc->self = nullptr;
    VwFreeProc(proc);
    EXPECT_EQ(ThreadHeapFaults().frees, 0u);
    proc->self = proc;
    VwFreeProc(proc);
    EXPECT_EQ(ThreadHeapFaults().frees, 1u);
}

TEST(FrameInstance, SaveDataMovesExactly216Bytes) {
    ResetInstance instance;
    FilterProc* proc = instance.proc;
    // Exactly 216 bytes of its own: a longer read would leave the block.
    std::vector<uint8_t> source(FFT_SAVE_DATA_SIZE);
    // Multiplying by 7, an odd number, gives all 216 bytes different values modulo 256, so a copy
    // shifted by even one byte is noticed. For example, index 36 gives 255 and index 37 gives 262,
    // stored as 6.
    for (size_t i = 0; i < source.size(); ++i) source[i] = static_cast<uint8_t>(i * 7 + 3);
    const std::vector<uint8_t> before = RecordBytes(proc);

    VwSetData(source.data(), proc);
    // The expected record is the old one with its first 216 bytes replaced, which also fixes the
    // save data at offset 0 of the record.
    std::vector<uint8_t> expected = before;
    std::memcpy(expected.data(), source.data(), source.size());
    EXPECT_EQ(RecordBytes(proc), expected);  // nothing past the save data changed

    // The destination is 16 + 216 + 16 = 248 bytes, with the save data in the middle. A write too
    // early or too long would alter one of the 0xEE margins.
    constexpr size_t kGuard = 16;
    std::vector<uint8_t> host(kGuard + FFT_SAVE_DATA_SIZE + kGuard, 0xEE);
    VwGetData(host.data() + kGuard, proc);
    EXPECT_EQ(std::vector<uint8_t>(host.begin() + kGuard, host.end() - kGuard), source);
    EXPECT_EQ(std::vector<uint8_t>(host.begin(), host.begin() + kGuard),
              std::vector<uint8_t>(kGuard, 0xEE));
    EXPECT_EQ(std::vector<uint8_t>(host.end() - kGuard, host.end()),
              std::vector<uint8_t>(kGuard, 0xEE));

    VwSetData(host.data() + kGuard, proc);  // the round trip changes nothing
    EXPECT_EQ(RecordBytes(proc), expected);
}

// The two documents are opened before either is read, so state kept outside the record or stream
// would show up as a mixed font, user word or routine. Only a's document sets a font, and each
// document holds one character.
TEST(FrameInstance, TwoInstancesShareNothing) {
    ResetInstance a(Bytes({0x2B, 0xD1, 0x07, 0x05, 0x00, 0x07, 0x00, 0x3C, 0x00,  // font 7
                           0xC1}));
    ResetInstance b(Bytes({0xC2}));
    FileTypeInfo info{};
    VwStreamOpen(a.stream, 0, 0, &info, a.proc);
    VwStreamOpen(b.stream, 0, 0, &info, b.proc);
    VwSetSoRtn(FFT_SO_EMIT_CHAR, AsRoutine(&CountChar), a.proc);
    VwSetUser(0x11111111, 0x22222222, a.proc);
    VwSetUser(0x33333333, 0x44444444, b.proc);
    gCharCalls = {};

    EXPECT_EQ(VwStreamRead(a.stream, a.proc), -1);
    EXPECT_EQ(VwStreamRead(b.stream, b.proc), -1);
    EXPECT_EQ(gCharCalls.count, 1);  // b's char slot is still empty
    EXPECT_EQ(gCharCalls.user1, 0x11111111u);
    EXPECT_EQ(gCharCalls.user2, 0x22222222u);
    EXPECT_EQ(a.proc->save.fontId, 7);
    EXPECT_EQ(b.proc->save.fontId, 0);

    VwSetSoRtn(FFT_SO_EMIT_CHAR, AsRoutine(&CountChar), b.proc);
    // The first read left b at its end, so it must go back to offset 0 before its character can be
    // delivered again.
    const uint32_t start = 0;
    VwStreamSeek(b.stream, &start);
    EXPECT_EQ(VwStreamRead(b.stream, b.proc), -1);
    EXPECT_EQ(gCharCalls.count, 2);
    EXPECT_EQ(gCharCalls.user1, 0x33333333u);
    EXPECT_EQ(gCharCalls.user2, 0x44444444u);
    // Checked once more because b has been read again since; a's font must survive that.
    EXPECT_EQ(a.proc->save.fontId, 7);
}

// ---- Output-routine registry ---------------------------------------------

TEST(FrameRoutines, RegistrationFillsOnlyTheSlotOfAnAcceptedId) {
    struct IdCase {
        int16_t id;
        bool accepted;
    };
    // ID 121 stays in its own slot: the tab-stop slot (4) is untouched.
    const IdCase cases[] = {
        {0, false},         {-1, false},        {119, false}, {120, false}, {146, false},
        {INT16_MIN, false}, {INT16_MAX, false}, {1, true},    {4, true},    {5, true},
        {118, true},        {121, true},        {145, true},
    };
    // A fresh instance for each ID keeps a slot filled by one case from hiding a wrong write in
    // the next.
    for (const IdCase& c : cases) {
        ResetInstance instance;
        std::vector<uint8_t> expected = RecordBytes(instance.proc);
        const SORoutine marker = AsRoutine(&CountChar);
        if (c.accepted) {
            // Slots are indexed by the ID itself, with no shift: with 8-byte pointers, ID 4 lies
            // 32 bytes past the start of slots. For a rejected ID the expected bytes stay as they
            // were, so registration must be silently ignored.
            std::memcpy(expected.data() + offsetof(FilterProc, slots) + c.id * sizeof(SORoutine),
                        &marker, sizeof marker);
        }
        VwSetSoRtn(c.id, marker, instance.proc);
        EXPECT_EQ(RecordBytes(instance.proc), expected) << "id " << c.id;
    }
}

TEST(FrameRoutines, NullOrSODummyPutsBackWhatTheResetLeft) {
    ResetInstance instance;
    FilterProc* proc = instance.proc;
    // Copied before any registration, since the loop below overwrites the slots it is compared
    // with.
    const std::vector<SORoutine> reset(std::begin(proc->slots), std::end(proc->slots));
    for (int id = 1; id <= 145; ++id) {
        if (!IsAcceptedRoutineId(id)) continue;
        for (const SORoutine empty : {SORoutine{nullptr}, AsRoutine(&SODummy)}) {
            // A real routine goes in first, so the following call has something to undo. Without
            // it, a registration that ignored null or SODummy would pass unnoticed.
            VwSetSoRtn(static_cast<int16_t>(id), AsRoutine(&CountChar), proc);
            VwSetSoRtn(static_cast<int16_t>(id), empty, proc);
            EXPECT_EQ(proc->slots[id], reset[id]) << "id " << id;
        }
    }
    // A slot the module calls holds a no-op of its own type, never SODummy.
    for (const int id : {1, 2, 3, 4, 5, 18, 20, 31, 33, 90, 141}) {
        EXPECT_NE(reset[id], AsRoutine(&SODummy)) << "id " << id;
    }
}

// A run that makes the module call each of the eleven routines: section
// start, a read over a document that uses every kind of output, and a read
// whose tab-stop restoration meets the end of the file.
std::vector<std::string> RunEverything(Document& doc) {
    // The calls share one record, so their order matters. The first read consumes the document;
    // only then are the tab fields changed, because offset 1000 lies far beyond the 21 bytes of
    // kEveryOutput and makes the second read take the failure path.
    VwStreamSection(doc.stream, doc.proc);
    EXPECT_EQ(doc.Read(), -1);
    doc.Save().tabsDefined = 1;
    doc.Save().tabDefOffset = 1000;
    EXPECT_EQ(doc.Read(), -1);
    return doc.recorder.events;
}

const std::vector<uint8_t> kEveryOutput =
    Bytes({0x2B, 0xD2, 0x06, 0x01, 0x01, 0x00, 0x00, 0x09,        // tab stops
           0x2B, 0xD1, 0x07, 0x05, 0x00, 0x07, 0x00, 0x3C, 0x00,  // font
           0xC1, 0x41, 0x0D, 0xC2});

TEST(FrameRoutines, AnEmptiedSlotIsNoLongerCalled) {
    const std::map<int16_t, std::string> prefixes = {
        {1, "char "},        {2, "special "},  {3, "fontheight "}, {4, "tabstop "},
        {5, "break "},       {18, "section "}, {20, "failure "},   {31, "fontid "},
        {33, "lineheight "}, {90, "charset "}, {141, "property "},
    };
    std::vector<std::string> all;
    {
        // The baseline comes from a document with every recorder routine in place, and is closed
        // before the variants are run.
        Document doc(kEveryOutput);
        all = RunEverything(doc);
    }
    for (const auto& [id, prefix] : prefixes) {
        std::vector<std::string> without;
        for (const std::string& e : all) {
            // rfind with position 0 tests whether the event starts with the prefix. The space at
            // the end of each prefix matters: "char " must not also match the "charset " events.
            if (e.rfind(prefix, 0) != 0) without.push_back(e);
        }
        // If the run produced no event of this kind, removing it would change nothing and the
        // comparison below would prove nothing.
        ASSERT_LT(without.size(), all.size()) << "the run never calls id " << id;
        for (const SORoutine empty : {SORoutine{nullptr}, AsRoutine(&SODummy)}) {
            Document doc(kEveryOutput);
            // Emptied after the document has registered its recorder, since the later call decides
            // what the slot holds. The events left must match in content and order, so silencing
            // one routine may not disturb the others.
            VwSetSoRtn(id, empty, doc.proc);
            EXPECT_THAT(RunEverything(doc), ElementsAreArray(without)) << "id " << id;
        }
    }
}

// A slot holds one routine, so both characters, 0xC1 and 0xC2, reach the counter and none reaches
// the recorder that was registered before it.
TEST(FrameRoutines, ALaterRegistrationReplacesTheEarlierOne) {
    Document doc(Bytes({0xC1, 0xC2}));
    VwSetSoRtn(FFT_SO_EMIT_CHAR, AsRoutine(&CountChar), doc.proc);
    gCharCalls = {};
    EXPECT_EQ(doc.Read(), -1);
    EXPECT_EQ(gCharCalls.count, 2);
    for (const std::string& e : doc.recorder.events) EXPECT_NE(e.rfind("char ", 0), 0u) << e;
}

TEST(FrameRoutines, Id121NeverReachesTheTabStopSlot) {
    Document doc(kEveryOutput);  // ID 4 registered first
    // If 121 landed in slot 4, it would displace the recorder's routine: the counter would rise
    // and the recorder would see no tab stop. Both results are checked, so neither a shared slot
    // nor a double call can pass.
    VwSetSoRtn(121, AsRoutine(&CountTabStop), doc.proc);
    gTabStopCalls = {};
    EXPECT_EQ(doc.Read(), -1);
    EXPECT_EQ(gTabStopCalls.count, 0);
    EXPECT_EQ(doc.recorder.tabStops.size(), 1u);
}

// Runs VwLocalUp a second time on a record already in use, with a new file and stream. Reset
// values can be compared across records because the slots hold routine addresses, not pointers
// into the record.
TEST(FrameRoutines, LocalUpAfterRegistrationResetsEverySlot) {
    ResetInstance reference;
    Document doc(kEveryOutput);
    VwSetSoRtn(118, AsRoutine(&CountChar), doc.proc);
    VwSetSoRtn(121, AsRoutine(&CountTabStop), doc.proc);
    host::MemoryFile other(kEveryOutput);
    LocalStream* second = nullptr;
    VwLocalUp(other.file(), &second, doc.proc);
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(std::equal(std::begin(doc.proc->slots), std::end(doc.proc->slots),
                           std::begin(reference.proc->slots)));

    FileTypeInfo info{};
    VwStreamOpen(second, 0, 0, &info, doc.proc);
    // Section start and read run on the new stream but the old record. They must still succeed,
    // through the reset slots, while the recorder hears nothing.
    EXPECT_EQ(VwStreamSection(second, doc.proc), 0);
    EXPECT_EQ(VwStreamRead(second, doc.proc), -1);
    EXPECT_TRUE(doc.recorder.events.empty());
    HostFile* back = nullptr;
    // Only the second stream is taken down here; the record is still needed by doc.
    VwLocalDown(second, &back);
}

TEST(FrameRoutines, OnlyALowHalfOfOneFromTheBreakRoutineStops) {
    struct BreakCase {
        int32_t answer;
        SORoutine replacement;  // registered over the recorder's when replace is set
        bool replace;
        int32_t result;
    };
    // The answers tell a 16-bit comparison from a wider or narrower one. 0x00010001 has low half 1
    // and stops the read with 0, although the full value is not 1. 257 is 0x0101: its low byte is
    // 1 but its low half is not, so reading goes on to -1.
    const BreakCase cases[] = {
        {0x00010001, nullptr, false, 0},
        {257, nullptr, false, -1},
        {1, nullptr, true, -1},  // emptied: answers go on
        {1, AsRoutine(&SODummy), true, -1},
    };
    for (const BreakCase& c : cases) {
        Document doc(Bytes({0xC1, 0x0D, 0xC2}));
        doc.recorder.breakAnswer = [&](uint32_t) { return c.answer; };
        if (c.replace) VwSetSoRtn(FFT_SO_EMIT_BREAK, c.replacement, doc.proc);
        EXPECT_EQ(doc.Read(), c.result) << "answer " << c.answer << " replaced " << c.replace;
        // A stopped read leaves the position just behind the break byte at offset 1, so Tell gives
        // 2 and a later read can go on from there. A read that runs through ends at 3, the length
        // of the document.
        EXPECT_EQ(doc.Tell(), c.result == 0 ? 2u : 3u);
    }
}

// Handed to the recorder as its registration function: it passes on a single ID and drops the
// others, so their slots keep what VwLocalUp put there.
void OnlyEmitChar(int16_t id, SORoutine routine, FilterProc* proc) {
    if (id == FFT_SO_EMIT_CHAR) VwSetSoRtn(id, routine, proc);
}

// The input mixes characters with breaks, a tab-stop group and other control bytes. The routines
// not registered must act as no-ops that neither fail nor stop the read, so just the four
// characters arrive, in document order.
TEST(FrameRoutines, WithOnlyEmitCharAReadRunsToTheEnd) {
    host::MemoryFile file(Bytes({0xC1, 0x0D, 0x40, 0xC2, 0x41, 0x06, 0x39, 0x2B, 0xD2, 0x06, 0x01,
                                 0x01, 0x00, 0x00, 0x09, 0x0D, 0x3A, 0xC3, 0x0D}));
    FilterProc* proc = VwAllocProc();
    LocalStream* stream = nullptr;
    VwLocalUp(file.file(), &stream, proc);
    Recorder recorder;
    recorder.Attach(proc, &OnlyEmitChar);
    FileTypeInfo info{};
    VwStreamOpen(stream, 0, 0, &info, proc);
    EXPECT_EQ(VwStreamSection(stream, proc), 0);
    EXPECT_EQ(VwStreamRead(stream, proc), -1);
    EXPECT_THAT(recorder.events,
                ElementsAreArray({"char 0xC1", "char 0x40", "char 0xC2", "char 0xC3"}));
    HostFile* back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
}

// ---- Entry-point table -----------------------------------------------------

void* Marker(int i) { return reinterpret_cast<void*>(static_cast<uintptr_t>(0xA000 + i)); }

template <typename Fn>
void* Entry(Fn fn) {
    return reinterpret_cast<void*>(fn);
}

// The count works by thresholds, not as a length: 1 already yields all 18 fixed entries. With 22,
// entries 0 to 18 are filled and 19 to 33 keep what the caller had there.
TEST(FrameEntryTable, WritesTheEntriesTheCountSelects) {
    const std::array<void*, 18> fixed = {Entry(&VwStreamOpen),
                                         Entry(&VwStreamSection),
                                         Entry(&VwStreamRead),
                                         Entry(&VwStreamTell),
                                         Entry(&VwStreamSeek),
                                         Entry(&VwGetInfo),
                                         Entry(&VwGetData),
                                         Entry(&VwSetData),
                                         Entry(&VwLocalUp),
                                         Entry(&VwLocalDown),
                                         Entry(&VwAllocProc),
                                         Entry(&VwFreeProc),
                                         Entry(&VwSetUser),
                                         Entry(&VwSetSoRtn),
                                         Entry(&SODummy),
                                         nullptr,
                                         nullptr,
                                         Entry(&SODummy)};
    // The counts sit on both sides of each threshold: 0 and 1, 18 and 19, 22 and 23, 29 and 30.
    // The largest 16-bit value shows that a huge count writes no further than 36 does.
    for (const unsigned n : {0u, 1u, 18u, 19u, 22u, 23u, 29u, 30u, 36u, 65535u}) {
        std::array<void*, 40> table;
        // Markers make an entry that was left alone distinguishable from one that was set to null.
        for (int i = 0; i < 40; ++i) table[i] = Marker(i);
        VwGetRtns(table.data(), static_cast<uint16_t>(n));
        std::array<void*, 40> expected;
        for (int i = 0; i < 40; ++i) expected[i] = Marker(i);
        if (n >= 1) std::copy(fixed.begin(), fixed.end(), expected.begin());
        if (n >= 19) expected[18] = Entry(&VwDoSpecial);
        if (n >= 23) std::fill(expected.begin() + 19, expected.begin() + 23, nullptr);
        if (n >= 30) std::fill(expected.begin() + 23, expected.begin() + 34, nullptr);
        // These two are cleared for every count, even 0, so a caller's table needs room for 36
        // entries whatever count it passes. Entries 36 to 39 must keep their markers.
        expected[34] = expected[35] = nullptr;
        for (int i = 0; i < 40; ++i)
            EXPECT_EQ(table[i], expected[i]) << "n " << n << " entry " << i;
    }
}

TEST(FrameEntryTable, NoOpExports) {
    EXPECT_EQ(SODummy(), 0);
    EXPECT_EQ(VwDoSpecial(), 0);
    // Comparing addresses shows that these names are the same routine as SODummy, not merely
    // routines that also return 0.
    for (void* alias : {Entry(&VwStreamClose), Entry(&VwStreamReadRecord),
                        Entry(&VwGetSectionDataFunc), Entry(&VwSetSectionDataFunc)}) {
        EXPECT_EQ(alias, Entry(&SODummy));
    }
}

// ---- Filter information ----------------------------------------------------

// Each code by its name in fftfilter.h, so the names are checked too.
TEST(FrameInfo, AnswersEachCodeWithExactlyItsBytes) {
    struct InfoCase {
        uint16_t code;
        size_t width;      // bytes written; 0: none, and the result is 0
        uint32_t value;    // little-endian value of a 2- or 4-byte answer
        const char* text;  // pattern of a text answer (followed by a zero byte)
    };
    // Codes 0, 14 and 15 border the answered range, and the two large ones catch a code that is
    // masked or treated as signed. Answers whose value is 0 still have a width: their zero bytes
    // must really be written over the fill.
    const InfoCase cases[] = {
        {0, 0, 0, nullptr},
        {FFT_INFO_SAVE_DATA_SIZE, 2, 216, nullptr},
        {FFT_INFO_FIXED_2, 2, 744, nullptr},
        {FFT_INFO_FIXED_3, 2, 576, nullptr},
        {FFT_INFO_FIXED_4, 2, 400, nullptr},
        {FFT_INFO_FIXED_5, 2, 440, nullptr},
        {FFT_INFO_FIXED_6, 2, 1, nullptr},
        {FFT_INFO_FIXED_7, 2, 0x040A, nullptr},
        {FFT_INFO_BUILD_DATE, FFT_INFO_BUILD_DATE_SIZE, 0,
         "^(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) [ 1-3][0-9] [0-9]{4}$"},
        {FFT_INFO_BUILD_TIME, FFT_INFO_BUILD_TIME_SIZE, 0, "^[0-2][0-9]:[0-5][0-9]:[0-6][0-9]$"},
        {FFT_INFO_FIXED_10, 2, 0, nullptr},
        {FFT_INFO_FIXED_11, 2, 0, nullptr},
        {FFT_INFO_BYTE_ORDER, 4, FFT_INFO_BYTE_ORDER_MARK, nullptr},
        {FFT_INFO_FIXED_13, 4, 0, nullptr},
        {14, 0, 0, nullptr},
        {15, 0, 0, nullptr},
        {0x8001, 0, 0, nullptr},
        {0xFFFF, 0, 0, nullptr},
    };
    for (const InfoCase& c : cases) {
        std::array<uint8_t, 32> dest;
        dest.fill(0xAA);
        EXPECT_EQ(VwGetInfo(dest.data(), c.code), c.width != 0 ? 1 : 0) << "code " << c.code;
        // Everything from the answer's width onward must still hold the fill byte. For a width of
        // 0 that is the entire buffer, so an unknown code may not touch the destination.
        for (size_t i = c.width; i < dest.size(); ++i) {
            EXPECT_EQ(dest[i], 0xAA) << "code " << c.code << " byte " << i;
        }
        if (c.text != nullptr) {
            // The width of a text answer includes its closing zero, so the text is one byte
            // shorter: the date pattern matches 11 characters and the time pattern 8.
            EXPECT_EQ(dest[c.width - 1], 0) << "code " << c.code;
            const std::string text(dest.begin(), dest.begin() + c.width - 1);
            EXPECT_THAT(text, MatchesRegex(c.text)) << "code " << c.code;
        } else if (c.width != 0) {
            uint32_t value = 0;
            // Only the answer's own bytes are copied into a zeroed word, so on a little-endian
            // machine a 2-byte answer compares directly: bytes 0A 04 give 0x040A.
            std::memcpy(&value, dest.data(), c.width);
            EXPECT_EQ(value, c.value) << "code " << c.code;
        }
    }
}

}  // namespace
}  // namespace fft::test
