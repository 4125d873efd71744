// Stop, resume, save and restore over a host file that never fails.
//
// Input: kBehaviourBytes bytes, then the document.
//   byte 0, bits 0-2  buffer option 112, as for fuzz_document
//           bits 3-4  host file variant, as for fuzz_document
//   bytes 1-3         seed of the order in which saved positions are restored
//   byte 4, bits 0-2  line-end option 113, as for fuzz_document
//
// 1. Straight: one read with every break answered "go on".
// 2. Stopping: the same document in a new instance, stopping at each of the
//    first kMaxStops kind-1 breaks (and going on after them); before every
//    read the position (VwStreamTell) and save data (VwGetData) are recorded,
//    after it the calls it made, its result and the position and save data
//    it left.
// 3. Restoring: on the stopping instance, every recorded starting point in
//    an order taken from the seed is restored with VwStreamSeek and
//    VwSetData and read again. The read must repeat exactly the calls of
//    the first time (its preamble included), the same result, and leave the
//    same position and save data.
// 4. Line ends: the straight read once more, in an instance set up with the
//    opposite line-end setting. The two must report the same calls except
//    that the one with line ends on adds its special characters 2.
//
// Straight and stopping reads must report the same content. Stopping at a
// break returns before the line is closed and the column reset, and the next
// read starts with the preamble, so these, and only these, legitimately
// differ, and are left out of the comparison:
//  - each read's preamble (the restored tab list and the announced state);
//  - alignment (property 12): every preamble sets it back to 1, so a later
//    alignment sequence reports a change the straight read does not see;
//  - indents (property 13): the column a read starts at after a stop is 0,
//    not the paragraph's indent column, and a stop at a required new line
//    keeps the indent level, so indent-tab positions differ;
//  - the end of superscript or subscript that closing the line reports
//    right after a break at which the stopping read stopped (the preamble
//    clears it without a report);
//  - whether a pending tab is reported as special character 1 or as the
//    space 0x40: a tab that reaches a column whose low 8 bits are 0 is
//    stored as a space, and columns differ as above. Both count as one
//    blank, and so does the special character 1 of an indent tab;
//  - the host's answers to the breaks.
// Everything else must agree in order: text characters, the 0x7C of the
// vertical-bar sequence, blanks (their number at each point), special
// characters 2 to 4, 6 to 10 with their character-set changes, breaks by
// kind, character attributes 2, 4 and 12, superscript and subscript starts
// and the ends not at a stop, fonts, font heights, line heights and the tab
// lists of definitions read.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "frame/filter_proc.h"
#include "fuzz_host.h"
#include "platform/heap.h"

namespace {

using namespace fftfuzz;

constexpr size_t kBehaviourBytes = 5;
constexpr uint64_t kMaxStops = 64;

int32_t GoOn(const void*, uint64_t, uint32_t) { return 0; }
int32_t StopAtTheFirstOnes(const void*, uint64_t index, uint32_t kind) {
    return kind == FFT_BREAK_PARAGRAPH && index < kMaxStops ? 1 : 0;
}

struct Session {
    FuzzFile file;
    FuzzHost host;
    FilterProc* proc = nullptr;
    LocalStream* stream = nullptr;
    bool lineEnds = false;  // option 113 was on at VwLocalUp

    Session(const uint8_t* doc, size_t size, Variant variant, int64_t optionKb, uint8_t lineEndForm,
            BreakAnswerFn answer)
        : file(doc, size, variant) {
        host.fileSize = size;
        host.answer = answer;
        proc = VwAllocProc();
        FUZZ_CHECK(proc != nullptr, "VwAllocProc");
        SetBufferOption(optionKb);
        lineEnds = SetLineEndOption(lineEndForm);
        VwLocalUp(file.file(), &stream, proc);
        SetBufferOption(-1);
        UnsetLineEndOption();
        FUZZ_CHECK(stream != nullptr, "VwLocalUp");
        host.Attach(proc);
        FileTypeInfo info{};
        VwStreamOpen(stream, 0, 0, &info, proc);
        host.inSection = true;
        VwStreamSection(stream, proc);
        host.inSection = false;
        host.events.clear();
        host.stream = stream;
        host.file = &file;
    }
    ~Session() {
        HostFile* back = nullptr;
        VwLocalDown(stream, &back);
        VwFreeProc(proc);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    uint32_t Tell() const {
        uint32_t position = 0;
        VwStreamTell(stream, &position);
        return position;
    }
    SaveData Data() const {
        SaveData data;
        VwGetData(&data, proc);
        return data;
    }
};

struct ReadRecord {
    uint32_t startTell;
    SaveData startData;
    uint64_t breaksBefore;
    std::vector<Event> events;
    size_t bodyStart;  // index into events
    int32_t result;
    uint32_t endTell;
    SaveData endData;
};

std::vector<Event> WithoutLineEnds(std::vector<Event> events) {
    std::erase(events, Event{Routine::Special, FFT_SPECIAL_LINE_END});
    return events;
}

bool SameBytes(const SaveData& a, const SaveData& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// The calls of a read body reduced to what a stop cannot change (see the
// comment at the top). stoppedBelow: kind-1 breaks with a smaller index were
// stops in the stopping read, so closing their line is not compared.
void AppendComparable(const std::vector<Event>& events, size_t from, uint64_t& breakIndex,
                      uint64_t stoppedBelow, std::vector<Event>& out) {
    bool afterStop = false;
    for (size_t i = from; i < events.size(); ++i) {
        const Event& e = events[i];
        const bool closesScript = e.routine == Routine::Property && e.a == FFT_PROP_ATTRIBUTE &&
                                  (e.b == 10 || e.b == 11) && e.c == 0;
        const bool skipScriptEnd = afterStop && closesScript;
        afterStop = false;
        if (skipScriptEnd) continue;
        if (e.routine == Routine::Property &&
            (e.a == FFT_PROP_ALIGNMENT || e.a == FFT_PROP_INDENTS))
            continue;
        if (e.routine == Routine::Break) {
            out.push_back(Event{Routine::Break, e.a});
            if (e.a == FFT_BREAK_PARAGRAPH) afterStop = breakIndex++ < stoppedBelow;
            continue;
        }
        if (e.routine == Routine::Special && e.a == 1) {
            out.push_back(Event{Routine::Char, 0x40});
            continue;
        }
        out.push_back(e);
    }
}

// The fields of the save data that only the document's content sets: a stop
// cannot change them (the indents, indent level and alignment it can).
void CheckSameContentState(const SaveData& a, const SaveData& b) {
    FUZZ_CHECK(a.tabCount == b.tabCount && std::memcmp(a.tabPos, b.tabPos, sizeof a.tabPos) == 0 &&
                   a.tabDefOffset == b.tabDefOffset && a.tabsDefined == b.tabsDefined,
               "straight and stopping reads end with the same tab stops");
    FUZZ_CHECK(a.lineSpacing == b.lineSpacing && a.spacingFactor == b.spacingFactor &&
                   a.attr2On == b.attr2On && a.attr4On == b.attr4On && a.attr12On == b.attr12On &&
                   a.fontId == b.fontId && a.fontHeight == b.fontHeight &&
                   a.scriptState == b.scriptState,
               "straight and stopping reads end with the same character state");
}

uint32_t NextRandom(uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kBehaviourBytes) return 0;
    static constexpr int64_t kOptions[8] = {-1, 0, 1, 2, 4, 1, 1, 1};
    const int64_t optionKb = kOptions[data[0] & 7];
    const Variant variant = static_cast<Variant>((data[0] >> 3) & 3);
    uint32_t seed = (uint32_t{data[1]} << 16 | uint32_t{data[2]} << 8 | data[3]) * 2654435761u | 1;
    const uint8_t lineEndForm = data[4];
    const uint8_t* doc = data + kBehaviourBytes;
    const size_t docSize = size - kBehaviourBytes;
    ResetHeapFaults(0);

    // 1. Straight.
    Session straight(doc, docSize, variant, optionKb, lineEndForm, &GoOn);
    AnnouncedState straightState;
    straight.host.BeginRead();
    const int32_t straightResult = VwStreamRead(straight.stream, straight.proc);
    FUZZ_CHECK(straightResult == -1, "a read that is never stopped reads to the end");
    const size_t straightBody =
        CheckRead(straight.host.events, 0, straightResult, straightState, true, straight.lineEnds);

    // 2. Stopping.
    Session stopping(doc, docSize, variant, optionKb, lineEndForm, &StopAtTheFirstOnes);
    AnnouncedState stoppingState;
    std::vector<ReadRecord> reads;
    for (;;) {
        FUZZ_CHECK(reads.size() <= kMaxStops, "the stopping reads end after the last stop");
        ReadRecord r;
        r.startTell = stopping.Tell();
        r.startData = stopping.Data();
        r.breaksBefore = stopping.host.kindOneBreaks;
        const size_t from = stopping.host.events.size();
        stopping.host.BeginRead();
        r.result = VwStreamRead(stopping.stream, stopping.proc);
        r.bodyStart = CheckRead(stopping.host.events, from, r.result, stoppingState, true,
                                stopping.lineEnds) -
                      from;
        r.events.assign(stopping.host.events.begin() + static_cast<ptrdiff_t>(from),
                        stopping.host.events.end());
        r.endTell = stopping.Tell();
        r.endData = stopping.Data();
        reads.push_back(std::move(r));
        if (reads.back().result == -1) break;
    }

    std::vector<Event> straightContent;
    std::vector<Event> stoppingContent;
    uint64_t straightBreaks = 0;
    uint64_t stoppingBreaks = 0;
    AppendComparable(straight.host.events, straightBody, straightBreaks, kMaxStops,
                     straightContent);
    for (const ReadRecord& r : reads) {
        AppendComparable(r.events, r.bodyStart, stoppingBreaks, 0, stoppingContent);
    }
    FUZZ_CHECK(straightContent == stoppingContent,
               "stopping at breaks does not change the content reported");
    CheckSameContentState(straight.Data(), stopping.Data());

    // 3. Restoring, in an order taken from the seed.
    std::vector<size_t> order(reads.size());
    for (size_t k = 0; k < order.size(); ++k) order[k] = k;
    for (size_t k = order.size(); k > 1; --k) std::swap(order[k - 1], order[NextRandom(seed) % k]);
    for (const size_t k : order) {
        const ReadRecord& r = reads[k];
        FUZZ_CHECK(VwStreamSeek(stopping.stream, &r.startTell) == 0,
                   "a seek on a host file that cannot fail succeeds");
        VwSetData(&r.startData, stopping.proc);
        stopping.host.kindOneBreaks = r.breaksBefore;
        const size_t from = stopping.host.events.size();
        stopping.host.BeginRead();
        const int32_t result = VwStreamRead(stopping.stream, stopping.proc);
        FUZZ_CHECK(result == r.result, "a restored read gives the same result");
        FUZZ_CHECK(stopping.host.events.size() - from == r.events.size() &&
                       std::equal(r.events.begin(), r.events.end(),
                                  stopping.host.events.begin() + static_cast<ptrdiff_t>(from)),
                   "a restored read repeats exactly the calls of the first time");
        FUZZ_CHECK(stopping.Tell() == r.endTell, "a restored read stops at the same position");
        FUZZ_CHECK(SameBytes(stopping.Data(), r.endData),
                   "a restored read leaves the same save data");
        // Keep the log short: only the current read is compared.
        stopping.host.events.clear();
    }

    // 4. The opposite line-end setting (form 0 is unset, form 2 the word 1).
    Session opposite(doc, docSize, variant, optionKb, straight.lineEnds ? 0 : 2, &GoOn);
    FUZZ_CHECK(opposite.lineEnds != straight.lineEnds, "forms 0 and 2 are off and on");
    AnnouncedState oppositeState;
    opposite.host.BeginRead();
    FUZZ_CHECK(VwStreamRead(opposite.stream, opposite.proc) == -1,
               "a read that is never stopped reads to the end");
    CheckRead(opposite.host.events, 0, -1, oppositeState, true, opposite.lineEnds);
    const Session& on = straight.lineEnds ? straight : opposite;
    const Session& off = straight.lineEnds ? opposite : straight;
    FUZZ_CHECK(WithoutLineEnds(on.host.events) == off.host.events,
               "line ends add their special characters 2 and change no other call");
    FUZZ_CHECK(SameBytes(on.Data(), off.Data()), "line ends leave the save data alone");

    FUZZ_CHECK(ThreadHeapFaults().allocations == 9,
               "only the three sessions allocated, three blocks each");
    return 0;
}
