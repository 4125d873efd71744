/*
 * Loads a filter module and plays the host for it, reading a document from memory through the
 * module's entry-point table. The constructor fills the table once, and each ReadWhole then builds
 * and tears down its own file, processing record and stream. The counting routines it registers
 * come from the copy linked into the program or from one in a shared library. Failures to load a
 * library or read a file end the program.
 */
#include "module_driver.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "host/memory_file.h"

namespace bench {
namespace {

[[noreturn]] void Fail(const std::string& what, const std::string& path, const char* reason) {
    std::fprintf(stderr, "%s %s: %s\n", what.c_str(), path.c_str(), reason);
    std::exit(1);
}

void* Open(const std::string& path) {
    // RTLD_NOW makes an unresolved symbol fail here instead of in the middle of a read; RTLD_LOCAL
    // keeps the library's symbols from serving libraries loaded later.
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) Fail("cannot load", path, dlerror());
    return handle;
}

// The compiler cannot check F against the table slot, so it must match the entry point's real
// signature.
template <typename F>
F Entry(void* const* table, int index) {
    return reinterpret_cast<F>(table[index]);
}

}  // namespace

Module::Module(const std::string& path) : handle_(Open(path)) {
    auto get = reinterpret_cast<void (*)(void**, uint16_t)>(dlsym(handle_, "VwGetRtns"));
    if (get == nullptr) Fail("no VwGetRtns in", path, dlerror());
    get(table_, FFT_ENTRY_TABLE_MIN);
}

// The pointers in the table are invalid from here on.
Module::~Module() { dlclose(handle_); }

void Module::ReadWhole(const std::vector<uint8_t>& document, const CountingRoutines& routines) {
    // The host kit's in-memory file (32-bit positions only), without its
    // call log.
    fft::host::MemoryFile file({});
    file.Serve(document);
    file.logCalls = false;

    FilterProc* proc = Entry<FilterProc* (*)()>(table_, FFT_ENTRY_ALLOC_PROC)();
    LocalStream* stream = nullptr;
    Entry<void (*)(HostFile*, LocalStream**, FilterProc*)>(table_, FFT_ENTRY_LOCAL_UP)(
        file.file(), &stream, proc);
    // Registration has to follow the local-up call: the floor probe resets its routines to no-ops
    // there, so earlier ones would be lost.
    auto set = Entry<void (*)(int16_t, SORoutine, FilterProc*)>(table_, FFT_ENTRY_SET_SO_RTN);
    for (int i = 0; i < CountingRoutines::kCount; ++i) {
        set(routines.ids[i], routines.routines[i], proc);
    }
    FileTypeInfo info{};
    Entry<int32_t (*)(LocalStream*, uint32_t, uint32_t, FileTypeInfo*, FilterProc*)>(
        table_, FFT_ENTRY_STREAM_OPEN)(stream, 0, 0, &info, proc);
    Entry<int32_t (*)(LocalStream*, FilterProc*)>(table_, FFT_ENTRY_STREAM_SECTION)(stream, proc);
    auto read = Entry<int32_t (*)(LocalStream*, FilterProc*)>(table_, FFT_ENTRY_STREAM_READ);
    // A return of 0 means the read stopped early and can be resumed; any other value ends the
    // loop.
    while (read(stream, proc) == 0) {
    }
    HostFile* back = nullptr;
    // The stream goes first, while the file it reads and the processing record still exist.
    Entry<void (*)(LocalStream*, HostFile**)>(table_, FFT_ENTRY_LOCAL_DOWN)(stream, &back);
    Entry<void (*)(FilterProc*)>(table_, FFT_ENTRY_FREE_PROC)(proc);
}

CountingRoutines ExecutableRoutines() {
    CountingRoutines routines{};
    FftBenchCountingRoutines(&routines);
    return routines;
}

// The returned routines and counts pointer lie inside the library, so closing the handle would
// leave them dangling.
CountingRoutines LibraryRoutines(const std::string& path) {
    void* handle = Open(path);  // kept loaded for the rest of the program
    auto fill =
        reinterpret_cast<FftBenchCountingRoutinesFunc>(dlsym(handle, "FftBenchCountingRoutines"));
    if (fill == nullptr) Fail("no counting routines in", path, dlerror());
    CountingRoutines routines{};
    fill(&routines);
    return routines;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) Fail("cannot open", path, std::strerror(errno));
    std::vector<uint8_t> data;
    uint8_t chunk[1 << 16];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) != 0)
        data.insert(data.end(), chunk, chunk + n);
    // A zero count from fread means either end of file or an error, and the flag must be read
    // before the file is closed.
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) Fail("cannot read", path, "read error");
    return data;
}

}  // namespace bench
