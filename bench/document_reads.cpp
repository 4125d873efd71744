// Whole reads of made-up documents (document_generator.h), realistic and
// plain, by the module, by the floor probe and by iconv(3) on the same
// bytes, in bytes per second. The module and the probe are loaded with
// dlopen and read by the same driver, with counting routines that live in
// this program or in a small shared library.
//
// FFT_BENCH_SIZE sets the size of each document (bytes, or with a K, M or G
// suffix; default 64M), FFT_BENCH_SEED the generator's seed (default 1).
#include <benchmark/benchmark.h>
#include <iconv.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "document_generator.h"
#include "module_driver.h"

namespace {

using bench::DocumentKind;

// A count from the environment, with an optional K, M or G (binary units);
// the program stops with a message when it is not one.
uint64_t EnvironmentNumber(const char* name, uint64_t fallback) {
    const char* value = std::getenv(name);
    if (value == nullptr || *value == '\0') return fallback;
    char* end = nullptr;
    errno = 0;
    uint64_t n = std::strtoull(value, &end, 10);
    int shift = 0;
    switch (*end) {
        case 'K':
        case 'k': shift = 10; break;
        case 'M':
        case 'm': shift = 20; break;
        case 'G':
        case 'g': shift = 30; break;
        default: break;
    }
    if (shift != 0) ++end;
    if (end == value || *end != '\0' || errno != 0 || n > (UINT64_MAX >> shift)) {
        std::fprintf(stderr, "%s=%s: not a count such as 64M or 65536\n", name, value);
        std::exit(2);
    }
    return n << shift;
}

const std::vector<uint8_t>& Document(DocumentKind kind) {
    static const size_t size = EnvironmentNumber("FFT_BENCH_SIZE", 64u << 20);
    static const uint64_t seed = EnvironmentNumber("FFT_BENCH_SEED", 1);
    static const std::vector<uint8_t> realistic =
        bench::MakeDocument(seed, size, DocumentKind::kRealistic);
    static const std::vector<uint8_t> plain = bench::MakeDocument(seed, size, DocumentKind::kPlain);
    return kind == DocumentKind::kPlain ? plain : realistic;
}

bench::Module& Core() {
    static bench::Module module(FFT_BENCH_MODULE);
    return module;
}
bench::Module& Floor() {
    static bench::Module module(FFT_BENCH_FLOOR_PROBE);
    return module;
}
const CountingRoutines& Routines(bool inLibrary) {
    static const CountingRoutines executable = bench::ExecutableRoutines();
    static const CountingRoutines library = bench::LibraryRoutines(FFT_BENCH_COUNTERS);
    return inLibrary ? library : executable;
}

void ReadThrough(benchmark::State& state, bench::Module& module, DocumentKind kind,
                 bool countersInLibrary) {
    const std::vector<uint8_t>& document = Document(kind);
    const CountingRoutines& routines = Routines(countersInLibrary);
    const RoutineCounts before = *routines.counts;
    for (auto _ : state) module.ReadWhole(document, routines);
    const auto reads = static_cast<double>(state.iterations());
    const auto size = static_cast<double>(document.size());
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document.size()));
    state.counters["chars_per_byte"] =
        static_cast<double>(routines.counts->chars - before.chars) / reads / size;
    state.counters["calls_per_byte"] = static_cast<double>(routines.counts->chars - before.chars +
                                                           routines.counts->other - before.other) /
                                       reads / size;
}

// EBCDIC (code page 037) to UTF-8 through a 64 KiB output buffer, as the
// iconv command converts a file.
void Iconv(benchmark::State& state, DocumentKind kind) {
    const std::vector<uint8_t>& document = Document(kind);
    iconv_t cd = iconv_open("UTF-8", "IBM037");
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        state.SkipWithError("iconv_open(\"UTF-8\", \"IBM037\") failed");
        return;
    }
    std::vector<char> out(64 << 10);
    for (auto _ : state) {
        char* in = reinterpret_cast<char*>(const_cast<uint8_t*>(document.data()));
        size_t left = document.size();
        while (left != 0) {
            char* to = out.data();
            size_t room = out.size();
            if (iconv(cd, &in, &left, &to, &room) == static_cast<size_t>(-1) && errno != E2BIG) {
                state.SkipWithError("iconv could not convert the document");
                break;
            }
            benchmark::DoNotOptimize(out.data());
        }
        iconv(cd, nullptr, nullptr, nullptr, nullptr);
    }
    iconv_close(cd);
    state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(document.size()));
}

const bool registered = [] {
    for (const auto& [kind, kindName] : {std::pair{DocumentKind::kRealistic, "realistic"},
                                         std::pair{DocumentKind::kPlain, "plain"}}) {
        const std::string suffix = std::string("/") + kindName;
        for (const bool inLibrary : {false, true}) {
            const std::string counters =
                inLibrary ? "/counters_in_library" : "/counters_in_program";
            benchmark::RegisterBenchmark(("Document/core" + suffix + counters).c_str(),
                                         [kind = kind, inLibrary](benchmark::State& state) {
                                             ReadThrough(state, Core(), kind, inLibrary);
                                         })
                ->Unit(benchmark::kMillisecond);
            benchmark::RegisterBenchmark(("Document/floor" + suffix + counters).c_str(),
                                         [kind = kind, inLibrary](benchmark::State& state) {
                                             ReadThrough(state, Floor(), kind, inLibrary);
                                         })
                ->Unit(benchmark::kMillisecond);
        }
        benchmark::RegisterBenchmark(("Document/iconv" + suffix).c_str(),
                                     [kind = kind](benchmark::State& state) { Iconv(state, kind); })
            ->Unit(benchmark::kMillisecond);
    }
    return true;
}();

}  // namespace
