// Instances share nothing: many threads, each driving its own instance over
// its own document at the same time, report exactly what one thread alone
// reports; and reading allocates nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "buffer_option.h"
#include "bytes.h"
#include "host/memory_file.h"
#include "platform/heap.h"
#include "recorder.h"

namespace fft::test {
namespace {

// A document made from a seed: paragraphs of text, blanks, tabs, indent
// tabs, superscript and subscript, special characters, fonts, attributes,
// alignment and line-spacing sequences, a tab-stop definition now and then,
// and all four kinds of line and paragraph end. Different seeds give
// different documents of about 2 to 5 KB.
std::vector<uint8_t> MakeDocument(uint32_t seed) {
    uint32_t state = seed * 2654435761u + 1;
    auto next = [&](uint32_t n) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return state % n;
    };
    std::vector<uint8_t> out;
    auto add = [&](std::initializer_list<int> bytes) {
        for (int b : bytes) out.push_back(static_cast<uint8_t>(b));
    };
    const size_t size = 2048 + next(3072);
    while (out.size() < size) {
        switch (next(16)) {
            case 0: {
                const int entries = static_cast<int>(next(5));
                add({0x2B, 0xD2, 3 + 3 * entries, 0x01, static_cast<int>(next(2))});
                for (int e = 0; e < entries; ++e) {
                    add({static_cast<int>(next(7)), 0x00, static_cast<int>(3 + 4 * e + next(4))});
                }
                break;
            }
            case 1:
                add({0x2B, 0xD1, 0x07, 0x05, 0x00, static_cast<int>(next(9)), 0x00, 0x78, 0x00});
                break;
            case 2: add({0x2B, 0xD1, 0x02, 0x8A, 0x2B, 0xD4, 0x04, 0x0A, 0x00, 0x00}); break;
            case 3: add({0x2B, 0xD1, 0x02, 0x8E, 0x2B, 0xD4, 0x02, 0x72}); break;
            case 4: add({0x2B, 0xD2, 0x04, 0x0D, static_cast<int>(next(2)), 0x64}); break;
            case 5: add({0x2B, 0xD2, 0x04, 0x15, 0x01, static_cast<int>(next(256))}); break;
            case 6: add({0x2B, 0xD9, 0x02, 0x88, 0x41, 0x60, 0xCA, 0x2B, 0xD1, 0x02, 0x15}); break;
            case 7: add({0x0D}); break;
            case 8: add({0x06}); break;
            case 9: add({0x15, 0x3A}); break;
            case 10: add({0x39, 0x05, 0x40}); break;
            case 11: add({0x09, 0xC1, 0x38, 0x38, 0xC2, 0x38}); break;
            default:
                for (uint32_t n = 3 + next(8); n > 0; --n)
                    out.push_back(static_cast<uint8_t>(0xC1 + next(9)));
                out.push_back(0x40);
                break;
        }
    }
    return out;
}

struct Trace {
    std::vector<std::string> lines;  // output-routine calls, read results, host file calls
    uint64_t allocationsWhileReading = 0;
    uint64_t freesWhileReading = 0;
};

// A whole host session: stops at every other paragraph break, records the
// position and save data at each stop, reads to the end, then returns to
// each recorded position in reverse order and reads from there once more.
Trace RunSession(const std::vector<uint8_t>& bytes) {
    Trace trace;
    host::MemoryFile file(bytes);
    Recorder recorder;
    uint64_t breaks = 0;
    recorder.breakAnswer = [&](uint32_t kind) { return kind == 1 && breaks++ % 2 == 0 ? 1 : 0; };
    FilterProc* proc = VwAllocProc();
    LocalStream* stream = nullptr;
    VwLocalUp(file.file(), &stream, proc);
    recorder.Attach(proc);

    const HeapFaultPlan heapBefore = ThreadHeapFaults();
    FileTypeInfo info{};
    VwStreamOpen(stream, 0, 0, &info, proc);
    VwStreamSection(stream, proc);
    struct Saved {
        uint32_t position;
        std::array<uint8_t, FFT_SAVE_DATA_SIZE> data;
    };
    std::vector<Saved> saved;
    auto readOnce = [&] {
        const int32_t result = VwStreamRead(stream, proc);
        uint32_t position = 0;
        VwStreamTell(stream, &position);
        recorder.events.push_back("result " + std::to_string(result) + " at " +
                                  std::to_string(position));
        return result;
    };
    for (int reads = 0; reads < 1000 && readOnce() == 0; ++reads) {
        Saved s{};
        VwStreamTell(stream, &s.position);
        VwGetData(s.data.data(), proc);
        saved.push_back(s);
    }
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
        VwStreamSeek(stream, &it->position);
        VwSetData(it->data.data(), proc);
        readOnce();
    }
    trace.allocationsWhileReading = ThreadHeapFaults().allocations - heapBefore.allocations;
    trace.freesWhileReading = ThreadHeapFaults().frees - heapBefore.frees;

    HostFile* back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
    trace.lines = std::move(recorder.events);
    trace.lines.insert(trace.lines.end(), file.calls.begin(), file.calls.end());
    return trace;
}

TEST(Independence, ConcurrentInstancesReportWhatEachReportsAlone) {
    constexpr int kThreads = 16;
    constexpr int kRounds = 20;
    // 1 KB buffers, so each document spans several refills and every read
    // after a definition repositions through the host. Set before any
    // thread creates a stream.
    const BufferOption kilobyte(1);
    std::vector<std::vector<uint8_t>> documents;
    std::vector<Trace> alone;
    for (int t = 0; t < kThreads; ++t) {
        documents.push_back(MakeDocument(static_cast<uint32_t>(t) + 1));
        alone.push_back(RunSession(documents.back()));
        ASSERT_GT(alone.back().lines.size(), 100u);
        if (t > 0) {
            ASSERT_NE(alone[t].lines, alone[t - 1].lines);
        }
    }

    std::vector<int> mismatches(kThreads, 0);
    std::vector<int> allocatingRounds(kThreads, 0);
    std::latch start(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            start.arrive_and_wait();
            for (int round = 0; round < kRounds; ++round) {
                const Trace trace = RunSession(documents[t]);
                if (trace.lines != alone[t].lines) ++mismatches[t];
                if (trace.allocationsWhileReading != 0) ++allocatingRounds[t];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        EXPECT_EQ(mismatches[t], 0) << "thread " << t;
        EXPECT_EQ(allocatingRounds[t], 0) << "thread " << t;
    }
}

TEST(Independence, NothingIsAllocatedOrFreedWhileReading) {
    const BufferOption kilobyte(1);
    for (uint32_t seed : {7u, 8u, 9u}) {
        const std::vector<uint8_t> doc = MakeDocument(seed);
        const Trace trace = RunSession(doc);
        // The session stopped, restored and read definitions.
        EXPECT_GT(std::count_if(trace.lines.begin(), trace.lines.end(),
                                [](const std::string& l) { return l.rfind("result 0", 0) == 0; }),
                  2);
        EXPECT_GT(std::count(trace.lines.begin(), trace.lines.end(), "property 21 0 0 0"), 2);
        EXPECT_EQ(trace.allocationsWhileReading, 0u) << "seed " << seed;
        EXPECT_EQ(trace.freesWhileReading, 0u) << "seed " << seed;
    }
}

}  // namespace
}  // namespace fft::test
