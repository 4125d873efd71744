// Throughput of whole document reads through the module's entry points, over
// an in-memory host file, for documents of different make-up.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fftfilter.h"
#include "fftut.h"
#include "host/memory_file.h"

namespace {

// The host kit's in-memory file over a document, without its call log.
struct BenchFile : fft::host::MemoryFile {
    explicit BenchFile(const std::vector<uint8_t>& document) : MemoryFile({}) {
        Serve(document);
        logCalls = false;
    }
};

int32_t CountChar(uint32_t, uint32_t, uint32_t) { return 0; }
int32_t StopNever(uint32_t, uint32_t, uint32_t, uint32_t) { return 0; }
// Stops the read at every paragraph break (kind 1).
int32_t StopAtParagraphs(uint32_t kind, uint32_t, uint32_t, uint32_t) { return kind == 1 ? 1 : 0; }

// Builds a document of about `size` bytes by repeating `unit`.
std::vector<uint8_t> Repeat(const std::vector<uint8_t>& unit, size_t size) {
    std::vector<uint8_t> out;
    while (out.size() < size) out.insert(out.end(), unit.begin(), unit.end());
    return out;
}

void ReadWhole(benchmark::State& state, const std::vector<uint8_t>& document) {
    for (auto _ : state) {
        BenchFile file(document);
        FilterProc* proc = VwAllocProc();
        LocalStream* stream = nullptr;
        VwLocalUp(file.file(), &stream, proc);
        VwSetSoRtn(FFT_SO_EMIT_CHAR, reinterpret_cast<SORoutine>(&CountChar), proc);
        VwSetSoRtn(FFT_SO_EMIT_BREAK, reinterpret_cast<SORoutine>(&StopNever), proc);
        FileTypeInfo info{};
        VwStreamOpen(stream, 0, 0, &info, proc);
        VwStreamSection(stream, proc);
        benchmark::DoNotOptimize(VwStreamRead(stream, proc));
        HostFile* back = nullptr;
        VwLocalDown(stream, &back);
        VwFreeProc(proc);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * document.size()));
}

constexpr size_t kSize = 4 << 20;

void Text(benchmark::State& state) {
    // Words of EBCDIC letters separated by single spaces, with line ends.
    static const auto doc = Repeat({0xC1, 0xC2, 0xC3, 0xC4, 0x40, 0xC5, 0xC6, 0x40, 0x15}, kSize);
    ReadWhole(state, doc);
}

void Blanks(benchmark::State& state) {
    static const auto doc = Repeat({0x40, 0x40, 0x05, 0x40, 0xC1, 0x0D}, kSize);
    ReadWhole(state, doc);
}

void Sequences(benchmark::State& state) {
    // Attribute on and off around each word, and an unknown sequence.
    static const auto doc = Repeat({0x2B, 0xD1, 0x02, 0x8A, 0xC1, 0xC2, 0x2B, 0xD1, 0x02, 0x8E,
                                    0x40, 0x2B, 0xD3, 0x04, 0x01, 0x00, 0x00},
                                   kSize);
    ReadWhole(state, doc);
}

void BufferSize(benchmark::State& state) {
    const uint32_t kb = static_cast<uint32_t>(state.range(0));
    UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb);
    static const auto doc = Repeat({0xC1, 0xC2, 0xC3, 0xC4, 0x40, 0xC5, 0xC6, 0x40, 0x15}, kSize);
    ReadWhole(state, doc);
    UTSetGlobalOption(FFT_OPTION_BUFFER_KB, nullptr, 0);
}

// A document that defines its tab stops at the start, then has a short
// paragraph after another, read by a host that stops at every paragraph
// break and resumes: every read begins by going back to the definition and
// parsing it again. A definition with length byte 0 makes that parse skip
// 65533 bytes at every read.
enum class Definition { Stops, LengthZero };

std::vector<uint8_t> ResumeDocument(Definition definition) {
    std::vector<uint8_t> doc;
    if (definition == Definition::Stops) {
        doc = {0x2B, 0xD2, 0x09, 0x01, 0x00, 0x00, 0x00, 0x09, 0x03, 0x00, 0x11};
    } else {
        // The 65533 bytes the definition skips are text the first read
        // passes over.
        doc = {0x2B, 0xD2, 0x00, 0x01, 0x00};
        doc.insert(doc.end(), 65533, 0xC1);
    }
    const std::vector<uint8_t> paragraph = {0xC1, 0xC2, 0x05, 0xC3, 0x40, 0xC4, 0x0D};
    while (doc.size() < (192u << 10)) doc.insert(doc.end(), paragraph.begin(), paragraph.end());
    doc.push_back(0xC5);  // the last read ends at text, not at a break
    return doc;
}

// One iteration is one resumed read. At the end of the document the host
// returns to the position it recorded after the first break, as a host
// going back to an earlier page does, and reads on; that return is left
// out of the figures. With a buffer of
// 1024 KB the whole document, the definition included, stays in it
// ("inside"); with 2 KB every read's definition lies outside it. Reports
// the host seeks per read beside the time per read.
void Resume(benchmark::State& state, Definition definition, uint32_t kb) {
    UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb);
    const std::vector<uint8_t> document = ResumeDocument(definition);
    BenchFile file(document);
    FilterProc* proc = VwAllocProc();
    LocalStream* stream = nullptr;
    VwLocalUp(file.file(), &stream, proc);
    UTSetGlobalOption(FFT_OPTION_BUFFER_KB, nullptr, 0);
    VwSetSoRtn(FFT_SO_EMIT_CHAR, reinterpret_cast<SORoutine>(&CountChar), proc);
    VwSetSoRtn(FFT_SO_EMIT_BREAK, reinterpret_cast<SORoutine>(&StopAtParagraphs), proc);
    FileTypeInfo info{};
    VwStreamOpen(stream, 0, 0, &info, proc);
    VwStreamSection(stream, proc);
    // The first read meets the definition and stops at the first break.
    VwStreamRead(stream, proc);
    uint32_t position = 0;
    VwStreamTell(stream, &position);
    uint8_t saved[FFT_SAVE_DATA_SIZE];
    VwGetData(saved, proc);
    file.seeks = 0;
    uint64_t returnSeeks = 0;
    for (auto _ : state) {
        if (VwStreamRead(stream, proc) != 0) {
            // The return and the read after it, which refills the buffer
            // from the host, are neither timed nor counted.
            state.PauseTiming();
            const uint64_t before = file.seeks;
            VwStreamSeek(stream, &position);
            VwSetData(saved, proc);
            VwStreamRead(stream, proc);
            returnSeeks += file.seeks - before;
            state.ResumeTiming();
        }
    }
    state.counters["seeks/read"] = benchmark::Counter(static_cast<double>(file.seeks - returnSeeks),
                                                      benchmark::Counter::kAvgIterations);
    HostFile* back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
}

BENCHMARK(Text);
BENCHMARK(Blanks);
BENCHMARK(Sequences);
BENCHMARK(BufferSize)->Arg(1)->Arg(2)->Arg(64)->Arg(1024);
BENCHMARK_CAPTURE(Resume, inside_stops, Definition::Stops, 1024u);
BENCHMARK_CAPTURE(Resume, outside_stops, Definition::Stops, 2u);
BENCHMARK_CAPTURE(Resume, inside_lengthzero, Definition::LengthZero, 1024u);
BENCHMARK_CAPTURE(Resume, outside_lengthzero, Definition::LengthZero, 2u);

}  // namespace

BENCHMARK_MAIN();
