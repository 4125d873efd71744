// The module under a failing heap and a failing host file: every allocation
// refused in turn, a host read failing at each refill or claiming more than
// it was asked for, host seeks failing in VwStreamSeek and in the tab-stop
// restoration, and a tell that fails.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "buffer_option.h"
#include "bytes.h"
#include "frame/filter_proc.h"
#include "host/memory_file.h"
#include "platform/heap.h"
#include "recorder.h"

namespace fft::test {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;

constexpr size_t kBlock = 1024;
const char* const kEnd = "break 2 0 -> 0";

std::vector<uint8_t> Definition() {
    return Bytes({0x2B, 0xD2, 0x09, 0x01, 0x00, 0x00, 0x00, 0x09, 0x03, 0x00, 0x11});
}

// One paragraph of everything that reports something: text, blanks, a font,
// a special-character sequence, an indent tab, superscript, both breaks.
std::vector<uint8_t> Paragraph(int i) {
    return Bytes({0xC1 + i % 8, 0x40, 0x40,     0xC2, 0x05, 0xC3, 0x2B, 0xD1, 0x07,
                  0x05,         0x00, i & 0xFF, 0x00, 0x78, 0x00, 0xC4, 0x0D, 0x39,
                  0xC5,         0x2B, 0xD9,     0x02, 0x88, 0x09, 0xC6, 0x09, 0x06});
}

// `blocks` blocks of exactly 1 KB, the first starting with a tab-stop
// definition unless told otherwise. Each block ends in plain text, so a document cut at a block
// boundary ends between two reported characters: nothing is pending and no
// control sequence is cut.
std::vector<uint8_t> BlockDocument(int blocks, bool withDefinition = true) {
    std::vector<uint8_t> out;
    for (int b = 0; b < blocks; ++b) {
        std::vector<uint8_t> block =
            b == 0 && withDefinition ? Definition() : std::vector<uint8_t>{};
        for (int i = 0; block.size() + 2 * Paragraph(0).size() < kBlock; ++i) {
            const std::vector<uint8_t> p = Paragraph(b * 40 + i);
            block.insert(block.end(), p.begin(), p.end());
        }
        block.resize(kBlock, 0xC7);
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// A host session over any host file: instance, stream, recorder, open and
// section, then reads until the end.
struct Session {
    Recorder recorder;
    FilterProc* proc = nullptr;
    LocalStream* stream = nullptr;

    explicit Session(HostFile* file) {
        proc = VwAllocProc();
        VwLocalUp(file, &stream, proc);
        recorder.Attach(proc);
        FileTypeInfo info{};
        VwStreamOpen(stream, 0, 0, &info, proc);
        VwStreamSection(stream, proc);
        recorder.Clear();
    }
    ~Session() {
        HostFile* back = nullptr;
        VwLocalDown(stream, &back);
        VwFreeProc(proc);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    int32_t Read() { return VwStreamRead(stream, proc); }
    int ReadToEnd() {
        int reads = 0;
        while (++reads < 1000 && Read() != -1) {
        }
        return reads;
    }
    uint32_t Tell() const {
        uint32_t position = 0;
        VwStreamTell(stream, &position);
        return position;
    }
    std::array<uint8_t, FFT_SAVE_DATA_SIZE> Data() const {
        std::array<uint8_t, FFT_SAVE_DATA_SIZE> data{};
        VwGetData(data.data(), proc);
        return data;
    }
};

int32_t StopAtEveryBreak(uint32_t kind) { return kind == 1 ? 1 : 0; }

size_t CountPrefix(const std::vector<std::string>& calls, const std::string& prefix) {
    return static_cast<size_t>(std::count_if(
        calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

// ---- The heap --------------------------------------------------------------

struct HeapRun {
    bool procCreated = false;
    bool streamCreated = false;
    std::vector<std::string> events;
    HeapFaultPlan heap;
};

// A host session that goes as far as the heap lets it: without an instance
// it stops; without a stream it still registers its routines and starts the
// section (which reads nothing), then releases the instance.
HeapRun RunUnderHeapFaults(const std::vector<uint8_t>& bytes, uint64_t failAt) {
    HeapRun run;
    host::MemoryFile file(bytes);
    Recorder recorder;
    recorder.breakAnswer = &StopAtEveryBreak;
    ResetHeapFaults(failAt);
    FilterProc* proc = VwAllocProc();
    run.procCreated = proc != nullptr;
    if (proc != nullptr) {
        LocalStream* stream = nullptr;
        VwLocalUp(file.file(), &stream, proc);
        run.streamCreated = stream != nullptr;
        recorder.Attach(proc);
        if (stream == nullptr) {
            VwStreamSection(nullptr, proc);
            std::array<uint8_t, FFT_SAVE_DATA_SIZE> data{};
            data.fill(0xEE);
            VwGetData(data.data(), proc);
            EXPECT_TRUE(std::all_of(data.begin(), data.end(), [](uint8_t b) { return b == 0; }));
        } else {
            FileTypeInfo info{};
            VwStreamOpen(stream, 0, 0, &info, proc);
            VwStreamSection(stream, proc);
            for (int reads = 0; reads < 1000 && VwStreamRead(stream, proc) != -1; ++reads) {
            }
            HostFile* back = nullptr;
            VwLocalDown(stream, &back);
            EXPECT_EQ(back, file.file());
        }
        VwFreeProc(proc);
    }
    run.events = recorder.events;
    run.heap = ThreadHeapFaults();
    ResetHeapFaults(0);  // later allocations on this thread are not refused
    return run;
}

TEST(HeapFaults, EveryAllocationRefusedInTurn) {
    const BufferOption kilobyte(1);
    const std::vector<uint8_t> doc = BlockDocument(3);
    const HeapRun clean = RunUnderHeapFaults(doc, 0);
    ASSERT_TRUE(clean.streamCreated);
    ASSERT_EQ(clean.heap.refused, 0u);

    uint64_t faulted = 0;
    for (uint64_t n = 1; n <= 16; ++n) {
        SCOPED_TRACE("allocation " + std::to_string(n) + " refused");
        const HeapRun run = RunUnderHeapFaults(doc, n);
        // Whatever was refused, everything that was allocated is freed.
        EXPECT_EQ(run.heap.allocations - run.heap.refused, run.heap.frees);
        if (run.heap.refused == 0) {
            EXPECT_EQ(run.events, clean.events);
            break;
        }
        ++faulted;
        EXPECT_EQ(run.heap.refused, 1u);
        if (n == 1) {
            // VwAllocProc fails and nothing else happens.
            EXPECT_FALSE(run.procCreated);
            EXPECT_EQ(run.heap.allocations, 1u);
            EXPECT_TRUE(run.events.empty());
        } else {
            // VwLocalUp stores null, frees the record it had taken, and still
            // resets the routine slots, so the host's routines work.
            EXPECT_TRUE(run.procCreated);
            EXPECT_FALSE(run.streamCreated);
            EXPECT_THAT(run.events, ElementsAre("section 0 0 0", "charset 0x40250100"));
        }
    }
    // The instance, the stream record and its buffer.
    EXPECT_EQ(faulted, 3u);
    EXPECT_EQ(faulted, clean.heap.allocations);
}

// ---- Host reads ---------------------------------------------------------------

TEST(HostReadFaults, AReadFailingAtAnyRefillEndsTheDocumentThere) {
    const BufferOption kilobyte(1);
    const std::vector<uint8_t> doc = BlockDocument(5);
    host::MemoryFile cleanFile(doc);
    Session clean(cleanFile.file());
    ASSERT_EQ(clean.Read(), -1);
    const std::vector<std::string>& all = clean.recorder.events;
    const uint64_t refills = cleanFile.reads;
    ASSERT_EQ(refills, 6u);  // five blocks and the read that finds the end

    for (uint64_t k = 1; k <= refills; ++k) {
        SCOPED_TRACE("read " + std::to_string(k) + " fails");
        host::MemoryFile file(doc);
        file.failReadFrom = k;
        Session session(file.file());
        EXPECT_EQ(session.Read(), -1);
        const std::vector<std::string>& events = session.recorder.events;
        ASSERT_FALSE(events.empty());
        EXPECT_EQ(events.back(), kEnd);
        // Up to the failure the document reads as without it.
        ASSERT_LE(events.size(), all.size());
        EXPECT_TRUE(std::equal(events.begin(), events.end() - 1, all.begin()));
        EXPECT_EQ(session.Tell(), (k - 1) * kBlock);
        EXPECT_EQ(file.reads, k);
    }
}

// A host that says it read more than the buffer holds is taken at the
// buffer's size: the document reads as from an honest host, and no byte is
// taken from past the buffer's end (which the sanitizer builds would catch).
TEST(HostReadFaults, AReadClaimingMoreThanTheBufferIsTakenAtTheBufferSize) {
    const BufferOption kilobyte(1);
    const std::vector<uint8_t> doc = BlockDocument(5);
    host::MemoryFile cleanFile(doc);
    Session clean(cleanFile.file());
    ASSERT_EQ(clean.Read(), -1);

    for (const uint32_t extra : {1u, 7u, 4096u}) {
        SCOPED_TRACE(extra);
        host::MemoryFile file(doc);
        file.overReport = extra;
        Session session(file.file());
        EXPECT_EQ(session.Read(), -1);
        EXPECT_EQ(session.recorder.events, clean.recorder.events);
        EXPECT_EQ(session.Tell(), doc.size());
    }
}

// A document whose only definition is far behind the first stop: 1 KB of
// text after it, then a paragraph break, then more text.
std::vector<uint8_t> DefinitionFarBehind() {
    std::vector<uint8_t> doc = Definition();
    doc.resize(1500, 0xC1);
    doc.push_back(0x0D);
    for (int i = 0; i < 4; ++i) {
        const std::vector<uint8_t> p = Paragraph(i);
        doc.insert(doc.end(), p.begin(), p.end());
    }
    return doc;
}

TEST(HostReadFaults, AFailedRestorationReports9AndReadsOnFromTheDefinition) {
    // Against the rule that a restoration meeting the end among its header
    // bytes reports failure 9 and returns without going back: the stream
    // stays at the definition with nothing buffered, so the read goes on
    // from there. When the host read failed for good the read ends at once;
    // when only that one read failed, the read takes the document again from
    // the definition on and stops at the same first break.
    const BufferOption kilobyte(1);
    const std::vector<uint8_t> doc = DefinitionFarBehind();
    host::MemoryFile cleanFile(doc);
    Session clean(cleanFile.file());
    clean.recorder.breakAnswer = &StopAtEveryBreak;
    ASSERT_EQ(clean.Read(), 0);
    const std::vector<std::string> firstRead = clean.recorder.events;
    const uint32_t afterStop = clean.Tell();
    ASSERT_EQ(afterStop, 1501u);

    const std::vector<std::string> failedRestoration = {
        "failure 9", "property 13 0 0 0", "property 12 1 0 0",
        "fontid 0",  "fontheight 24",     "lineheight 3 240 0 0"};
    for (const bool forGood : {true, false}) {
        SCOPED_TRACE(forGood ? "reads fail for good" : "one read fails");
        host::MemoryFile file(doc);
        Session session(file.file());
        session.recorder.breakAnswer = &StopAtEveryBreak;
        ASSERT_EQ(session.Read(), 0);
        const uint64_t restorationRead = file.reads + 1;
        file.failingReads.insert(restorationRead);
        if (forGood) file.failReadFrom = restorationRead;
        session.recorder.Clear();
        file.ClearCalls();
        const int32_t result = session.Read();
        // The restoration went to the host for the definition at offset 0.
        EXPECT_THAT(std::vector<std::string>(file.calls.begin(), file.calls.begin() + 1),
                    ElementsAre("seek 0"));
        const std::vector<std::string>& events = session.recorder.events;
        ASSERT_GE(events.size(), failedRestoration.size());
        EXPECT_TRUE(std::equal(failedRestoration.begin(), failedRestoration.end(), events.begin()));
        if (forGood) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(events.size(), failedRestoration.size() + 1);
            EXPECT_EQ(events.back(), kEnd);
            EXPECT_EQ(session.Tell(), 0u);
        } else {
            // From the definition (which reads as the first time) to the
            // first break again.
            EXPECT_EQ(result, 0);
            const std::vector<std::string> body(events.begin() + failedRestoration.size(),
                                                events.end());
            const std::vector<std::string> firstBody(firstRead.begin() + 5, firstRead.end());
            EXPECT_EQ(body, firstBody);
            EXPECT_EQ(session.Tell(), afterStop);
        }
    }
}

// ---- Host seeks ---------------------------------------------------------------

TEST(HostSeekFaults, AFailedVwStreamSeekIsRetriedByTheNextRefill) {
    const BufferOption kilobyte(1);
    // No definition: the refill, not a restoration, repositions.
    const std::vector<uint8_t> doc = BlockDocument(3, false);
    for (const bool forGood : {false, true}) {
        SCOPED_TRACE(forGood ? "seeks fail for good" : "one seek fails");
        host::MemoryFile file(doc);
        Session session(file.file());
        // Record the position after the second stop, then read to the end,
        // leaving nothing buffered.
        session.recorder.breakAnswer = &StopAtEveryBreak;
        ASSERT_EQ(session.Read(), 0);
        ASSERT_EQ(session.Read(), 0);
        const uint32_t position = session.Tell();
        const auto data = session.Data();
        const size_t from = session.recorder.events.size();
        ASSERT_EQ(session.Read(), 0);
        const std::vector<std::string> expected(session.recorder.events.begin() + from,
                                                session.recorder.events.end());
        session.recorder.breakAnswer = nullptr;
        ASSERT_EQ(session.Read(), -1);

        if (forGood) {
            file.FailSeeksFromNextOn();
        } else {
            file.FailNextSeek();
        }
        file.ClearCalls();
        EXPECT_EQ(VwStreamSeek(session.stream, &position), -1);
        EXPECT_THAT(file.calls, ElementsAre("seek " + std::to_string(position) + " -> fail"));
        EXPECT_EQ(session.Tell(), position);  // the stream stands at the target, empty
        VwSetData(data.data(), session.proc);
        session.recorder.breakAnswer = &StopAtEveryBreak;
        session.recorder.Clear();
        const int32_t result = session.Read();
        // The refill positions at the target again, through the host.
        EXPECT_EQ(CountPrefix(file.calls, "seek " + std::to_string(position)), 2u);
        if (forGood) {
            EXPECT_EQ(result, -1);
            EXPECT_EQ(session.recorder.events.back(), kEnd);
            EXPECT_EQ(session.Tell(), position);
        } else {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(session.recorder.events, expected);
        }
    }
}

TEST(HostSeekFaults, FailingSeeksInsideTheRestoration) {
    // The restoration's two repositionings do not look at their results: a
    // failed seek leaves the stream empty at the requested offset, and the
    // refill that follows positions there again. Seek 1 of the read goes to
    // the definition, seek 2 back to where the read starts.
    struct SeekCase {
        const char* name;
        std::vector<uint64_t> failing;  // seek numbers within the read
        bool forGood;                   // and every seek after them
        bool listReported;              // else failure 9
        bool readsOn;                   // else the document ends at once
        uint32_t endsAt;                // position when the document ends at once
    };
    const std::vector<uint8_t> doc = DefinitionFarBehind();
    const SeekCase cases[] = {
        {"to the definition, once", {1}, false, true, true, 0},
        {"back, once", {2}, false, true, true, 0},
        {"to the definition, for good", {1}, true, false, false, 0},
        {"back, for good", {2}, true, true, false, 1501},
    };
    const BufferOption kilobyte(1);
    host::MemoryFile cleanFile(doc);
    Session clean(cleanFile.file());
    clean.recorder.breakAnswer = &StopAtEveryBreak;
    ASSERT_EQ(clean.Read(), 0);
    clean.recorder.Clear();
    ASSERT_EQ(clean.Read(), 0);
    const std::vector<std::string> secondRead = clean.recorder.events;
    const std::vector<std::string> preamble = {"property 13 0 0 0", "property 12 1 0 0", "fontid 0",
                                               "fontheight 24", "lineheight 3 240 0 0"};
    const std::vector<std::string> list = {"property 21 0 0 0", "tabstop 1 0x00 0x20 1152",
                                           "tabstop 3 0x00 0x20 2304", "property 23 0 0 0"};

    for (const SeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        host::MemoryFile file(doc);
        Session session(file.file());
        session.recorder.breakAnswer = &StopAtEveryBreak;
        ASSERT_EQ(session.Read(), 0);
        ASSERT_EQ(file.seeks, 0u);
        for (const uint64_t k : c.failing) file.failingSeeks.insert(k);
        if (c.forGood) file.failSeekFrom = c.failing.back();
        session.recorder.Clear();
        file.ClearCalls();
        const int32_t result = session.Read();
        const std::vector<std::string>& events = session.recorder.events;
        if (c.readsOn) {
            EXPECT_EQ(result, 0);
            EXPECT_EQ(events, secondRead);
            continue;
        }
        std::vector<std::string> expected =
            c.listReported ? list : std::vector<std::string>{"failure 9"};
        expected.insert(expected.end(), preamble.begin(), preamble.end());
        expected.push_back(kEnd);
        EXPECT_EQ(result, -1);
        EXPECT_EQ(events, expected);
        EXPECT_EQ(session.Tell(), c.endsAt);
    }
}

// ---- Host tell --------------------------------------------------------------

TEST(HostTellFaults, AFailingTellCostsASeekAndChangesNothingElse) {
    const BufferOption kilobyte(1);
    const std::vector<uint8_t> doc = BlockDocument(4);
    for (const host::FileVariant variant : {host::FileVariant::Only32, host::FileVariant::With64}) {
        for (const bool stops : {false, true}) {
            SCOPED_TRACE(std::string(variant == host::FileVariant::With64 ? "64-bit" : "32-bit") +
                         (stops ? ", stopping at every break" : ", straight"));
            host::MemoryFile cleanFile(doc, variant);
            host::MemoryFile failingFile(doc, variant);
            failingFile.tellFails = true;
            Session clean(cleanFile.file());
            Session failing(failingFile.file());
            if (stops) {
                clean.recorder.breakAnswer = &StopAtEveryBreak;
                failing.recorder.breakAnswer = &StopAtEveryBreak;
            }
            const int reads = clean.ReadToEnd();
            EXPECT_EQ(failing.ReadToEnd(), reads);
            EXPECT_EQ(failing.recorder.events, clean.recorder.events);
            EXPECT_EQ(failing.Tell(), clean.Tell());
            const std::string seek = variant == host::FileVariant::With64 ? "seek64 " : "seek ";
            if (!stops) {
                // Straight through, every refill but the first (at offset 0,
                // the preset of the failed tell) seeks.
                EXPECT_EQ(CountPrefix(cleanFile.calls, "seek"), 0u);
                EXPECT_EQ(CountPrefix(failingFile.calls, seek), failingFile.reads - 1);
            } else {
                EXPECT_GT(CountPrefix(failingFile.calls, "seek"),
                          CountPrefix(cleanFile.calls, "seek"));
            }
        }
    }
}

}  // namespace
}  // namespace fft::test
