// Drives one document through the module as a host does, with the host's
// behaviour taken from the first bytes of the input, and checks every call
// the module makes and every result it gives.
//
// Input: kBehaviourBytes bytes of host behaviour, then the document.
//   byte 0, bits 0-2  buffer option 112: unset, 0, 1, 2, 4 KB (5-7: 1 KB)
//           bits 3-4  host file: 32-bit only, 64-bit, getInfo refuses,
//                     seek64 without tell64
//           bits 5-7  fault: none (0, 7), reads fail from call N on (1),
//                     seeks fail from call N on (2), tell fails (3), heap
//                     allocation N refused (4), only read N fails (5), only
//                     seek N fails (6)
//   byte 1            N - 1 for the fault
//   bytes 2-7         break answers: 3 bits for each of 16 breaks, reused
//                     cyclically; each picks one of kAnswers
//   byte 8, bits 0-2  line-end option 113: one of kLineEndForms forms (unset,
//                     or a value of 1, 4 or 16 bytes, on or off)
//           bits 3-4  the document layer's line ends: join, space, newline
//                     (3: newline)
//           bit 5     the document layer's --plain
// The calls of the document are then replayed through the document layer,
// whose structure must be balanced (layer_replay.h).
#include <cstdint>
#include <cstring>

#include "frame/filter_proc.h"
#include "fuzz_host.h"
#include "layer_replay.h"
#include "platform/heap.h"

namespace {

using namespace fftfuzz;

constexpr size_t kBehaviourBytes = 9;
constexpr int kMaxReads = 64;

// Answers with low half 1 stop the read at a kind-1 break; the others go on.
constexpr int32_t kAnswers[8] = {
    0, 1, 0x00010001, 257, 0x00010000, -1, static_cast<int32_t>(0xFFFF0001u), 2};

struct Behaviour {
    int64_t optionKb = -1;
    Variant variant = Variant::Only32;
    int fault = 0;
    uint64_t faultAt = 1;
    uint64_t answerBits = 0;
    uint8_t lineEndForm = 0;
    fft::formats::LineEnds layerLineEnds = fft::formats::LineEnds::Join;
    bool layerPlain = false;
};

Behaviour Decode(const uint8_t* data) {
    static constexpr int64_t kOptions[8] = {-1, 0, 1, 2, 4, 1, 1, 1};
    Behaviour b;
    b.optionKb = kOptions[data[0] & 7];
    b.variant = static_cast<Variant>((data[0] >> 3) & 3);
    b.fault = data[0] >> 5;
    b.faultAt = uint64_t{data[1]} + 1;
    for (size_t k = 2; k < 8; ++k) b.answerBits = (b.answerBits << 8) | data[k];
    b.lineEndForm = data[8];
    static constexpr fft::formats::LineEnds kModes[4] = {
        fft::formats::LineEnds::Join, fft::formats::LineEnds::Space,
        fft::formats::LineEnds::Newline, fft::formats::LineEnds::Newline};
    b.layerLineEnds = kModes[(data[8] >> 3) & 3];
    b.layerPlain = (data[8] & 0x20) != 0;
    return b;
}

int32_t Answer(const void* context, uint64_t index, uint32_t) {
    const uint64_t bits = static_cast<const Behaviour*>(context)->answerBits;
    return kAnswers[(bits >> (3 * (index % 16))) & 7];
}

void CheckOpenRecord(const uint8_t (&info)[48]) {
    uint32_t typeId = 0;
    uint32_t charSet = 0;
    std::memcpy(&typeId, info, 4);
    std::memcpy(&charSet, info + 4, 4);
    FUZZ_CHECK(typeId == FFT_FILE_TYPE_ID && charSet == FFT_DOCUMENT_CHARSET,
               "the file-type record holds 120 and the document character set");
    FUZZ_CHECK(std::memcmp(info + 16, FFT_TYPE_NAME, sizeof FFT_TYPE_NAME) == 0,
               "the file-type record holds the type name");
    for (size_t k = 8; k < 16; ++k) FUZZ_CHECK(info[k] == 0xA5, "bytes 8-15 are the host's");
    for (size_t k = 40; k < sizeof info; ++k)
        FUZZ_CHECK(info[k] == 0xA5, "bytes 40 on are the host's");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < kBehaviourBytes) return 0;
    const Behaviour behaviour = Decode(data);
    const uint8_t* doc = data + kBehaviourBytes;
    const size_t docSize = size - kBehaviourBytes;

    FuzzFile file(doc, docSize, behaviour.variant);
    if (behaviour.fault == 1) file.failReadFrom = behaviour.faultAt;
    if (behaviour.fault == 2) file.failSeekFrom = behaviour.faultAt;
    if (behaviour.fault == 3) file.tellFails = true;
    if (behaviour.fault == 5) file.failingReads.insert(behaviour.faultAt);
    if (behaviour.fault == 6) file.failingSeeks.insert(behaviour.faultAt);
    ResetHeapFaults(behaviour.fault == 4 ? 1 + behaviour.faultAt % 3 : 0);
    const HeapFaultPlan& heap = ThreadHeapFaults();

    FuzzHost host;
    host.fileSize = docSize;
    host.answer = &Answer;
    host.answerContext = &behaviour;

    FilterProc* proc = VwAllocProc();
    if (proc == nullptr) {
        FUZZ_CHECK(heap.refused == 1 && heap.allocations == 1,
                   "VwAllocProc fails only when refused");
        return 0;
    }
    SetBufferOption(behaviour.optionKb);
    const bool lineEnds = SetLineEndOption(behaviour.lineEndForm);
    LocalStream* stream = nullptr;
    VwLocalUp(file.file(), &stream, proc);
    SetBufferOption(-1);
    UnsetLineEndOption();
    // The slots are reset either way, so the host's routines can be attached.
    host.Attach(proc);
    if (stream == nullptr) {
        FUZZ_CHECK(heap.refused == 1, "VwLocalUp fails only when refused");
        host.inSection = true;
        FUZZ_CHECK(VwStreamSection(nullptr, proc) == 0, "VwStreamSection returns 0");
        host.inSection = false;
        FUZZ_CHECK(host.events.size() == 2, "without a stream the section still starts");
        VwFreeProc(proc);
        FUZZ_CHECK(heap.allocations - heap.refused == heap.frees,
                   "a failed VwLocalUp frees what it took");
        return 0;
    }
    const uint64_t allocationsBefore = heap.allocations;

    uint8_t info[48];
    std::memset(info, 0xA5, sizeof info);
    FUZZ_CHECK(VwStreamOpen(stream, 0x11111111, 0x22222222, reinterpret_cast<FileTypeInfo*>(info),
                            proc) == 0,
               "VwStreamOpen returns 0");
    CheckOpenRecord(info);
    host.inSection = true;
    FUZZ_CHECK(VwStreamSection(stream, proc) == 0, "VwStreamSection returns 0");
    host.inSection = false;
    const Event sectionStart[2] = {{Routine::Section}, {Routine::CharSet, FFT_DOCUMENT_CHARSET}};
    FUZZ_CHECK(host.events.size() == 2 && host.events[0] == sectionStart[0] &&
                   host.events[1] == sectionStart[1],
               "the section starts, then the document character set");
    FUZZ_CHECK(file.reads == 0 && file.seeks == 0, "open and section read nothing");

    host.stream = stream;
    host.file = &file;
    const uint32_t bufferSize = BufferSizeFor(behaviour.optionKb);
    AnnouncedState state;
    for (int read = 0; read < kMaxReads; ++read) {
        const bool restores = state.tabsDefined;
        const uint64_t readsBefore = file.reads;
        const uint64_t emptyBefore = file.emptyReads;
        const size_t from = host.events.size();
        host.BeginRead();
        const int32_t result = VwStreamRead(stream, proc);
        CheckRead(host.events, from, result, state, !file.Faulty(), lineEnds);

        uint32_t position = 0;
        VwStreamTell(stream, &position);
        FUZZ_CHECK(position <= docSize, "after a read the stream stands within the file");
        const ReadCallBound bound =
            BoundReadCalls(docSize, bufferSize, restores, !file.failingReads.empty());
        const uint64_t empty = file.emptyReads - emptyBefore;
        FUZZ_CHECK(file.reads - readsBefore - empty <= bound.delivering,
                   "no buffer of a run is read twice");
        FUZZ_CHECK(empty <= bound.empty, "bytes past the end are taken only within a sequence");
        uint8_t save[FFT_SAVE_DATA_SIZE];
        VwGetData(save, proc);
        FUZZ_CHECK((save[TabsDefinedOffset()] != 0) == state.tabsDefined,
                   "the save data knows whether a definition has been read");
        if (result == -1) break;
    }
    FUZZ_CHECK(heap.allocations == allocationsBefore, "nothing is allocated while reading");
    ReplayThroughLayer(host.events, behaviour.layerLineEnds, behaviour.layerPlain);

    HostFile* back = nullptr;
    VwLocalDown(stream, &back);
    FUZZ_CHECK(back == file.file(), "VwLocalDown hands the host file back");
    VwFreeProc(proc);
    FUZZ_CHECK(heap.allocations - heap.refused == heap.frees, "everything allocated is freed");
    return 0;
}
