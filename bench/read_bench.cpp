// Throughput of whole document reads through the module's entry points, over
// an in-memory host file, for documents of different make-up.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "fftfilter.h"
#include "fftut.h"

namespace {

struct MemoryHostFile {
    HostFile host{};
    const std::vector<uint8_t>* data = nullptr;
    uint64_t position = 0;
    uint64_t seeks = 0;
};

MemoryHostFile& Of(HostFile* f) { return *reinterpret_cast<MemoryHostFile*>(f); }

int32_t Read(HostFile* f, void* buffer, uint32_t size, uint32_t* filled) {
    MemoryHostFile& m = Of(f);
    const uint64_t left = m.position < m.data->size() ? m.data->size() - m.position : 0;
    const uint32_t n = left < size ? static_cast<uint32_t>(left) : size;
    if (n != 0) std::memcpy(buffer, m.data->data() + m.position, n);
    m.position += n;
    *filled = n;
    return 0;
}
int32_t Seek(HostFile* f, uint32_t, uint32_t offset) {
    Of(f).position = offset;
    ++Of(f).seeks;
    return 0;
}
int32_t Tell(HostFile* f, uint32_t* offset) {
    *offset = static_cast<uint32_t>(Of(f).position);
    return 0;
}
int32_t GetInfo(HostFile*, uint32_t, void*) { return 1; }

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
        MemoryHostFile file;
        file.host.read = &Read;
        file.host.seek = &Seek;
        file.host.tell = &Tell;
        file.host.getInfo = &GetInfo;
        file.data = &document;
        FilterProc* proc = VwAllocProc();
        LocalStream* stream = nullptr;
        VwLocalUp(&file.host, &stream, proc);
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
    return doc;
}

// range(0): the definition (0 stops, 1 length byte 0); range(1): the
// buffer in kilobytes. With 1024 the whole document, the definition
// included, stays in the buffer; with 2 every read's definition lies
// outside it. Reports the time per read and the host seeks per read.
void Resume(benchmark::State& state) {
    const auto definition = static_cast<Definition>(state.range(0));
    const uint32_t kb = static_cast<uint32_t>(state.range(1));
    UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb);
    const std::vector<uint8_t> document = ResumeDocument(definition);
    uint64_t reads = 0;
    uint64_t seeks = 0;
    for (auto _ : state) {
        MemoryHostFile file;
        file.host.read = &Read;
        file.host.seek = &Seek;
        file.host.tell = &Tell;
        file.host.getInfo = &GetInfo;
        file.data = &document;
        FilterProc* proc = VwAllocProc();
        LocalStream* stream = nullptr;
        VwLocalUp(&file.host, &stream, proc);
        VwSetSoRtn(FFT_SO_EMIT_CHAR, reinterpret_cast<SORoutine>(&CountChar), proc);
        VwSetSoRtn(FFT_SO_EMIT_BREAK, reinterpret_cast<SORoutine>(&StopAtParagraphs), proc);
        FileTypeInfo info{};
        VwStreamOpen(stream, 0, 0, &info, proc);
        VwStreamSection(stream, proc);
        do {
            ++reads;
        } while (VwStreamRead(stream, proc) == 0);
        seeks += file.seeks;
        HostFile* back = nullptr;
        VwLocalDown(stream, &back);
        VwFreeProc(proc);
    }
    UTSetGlobalOption(FFT_OPTION_BUFFER_KB, nullptr, 0);
    state.counters["reads"] =
        benchmark::Counter(static_cast<double>(reads), benchmark::Counter::kAvgIterations);
    state.counters["time/read"] = benchmark::Counter(
        static_cast<double>(reads), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["seeks/read"] =
        benchmark::Counter(static_cast<double>(seeks) / static_cast<double>(reads));
}

BENCHMARK(Text);
BENCHMARK(Blanks);
BENCHMARK(Sequences);
BENCHMARK(BufferSize)->Arg(1)->Arg(2)->Arg(64)->Arg(1024);
BENCHMARK(Resume)
    ->ArgNames({"lengthzero", "kb"})
    ->Args({0, 1024})
    ->Args({0, 2})
    ->Args({1, 1024})
    ->Args({1, 2})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
