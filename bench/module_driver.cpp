#include "module_driver.h"

#include <dlfcn.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace bench {
namespace {

struct MemoryHostFile {
    HostFile host{};  // first, so the module's HostFile* is this record's address
    const std::vector<uint8_t>* data = nullptr;
    uint64_t position = 0;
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
    return 0;
}
int32_t Tell(HostFile* f, uint32_t* offset) {
    *offset = static_cast<uint32_t>(Of(f).position);
    return 0;
}
int32_t GetInfo(HostFile*, uint32_t, void*) { return 1; }  // 32-bit positions only

[[noreturn]] void Fail(const std::string& what, const std::string& path, const char* reason) {
    std::fprintf(stderr, "%s %s: %s\n", what.c_str(), path.c_str(), reason);
    std::exit(1);
}

void* Open(const std::string& path) {
    void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) Fail("cannot load", path, dlerror());
    return handle;
}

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

Module::~Module() { dlclose(handle_); }

void Module::ReadWhole(const std::vector<uint8_t>& document, const CountingRoutines& routines) {
    MemoryHostFile file;
    file.host.read = &Read;
    file.host.seek = &Seek;
    file.host.tell = &Tell;
    file.host.getInfo = &GetInfo;
    file.data = &document;

    FilterProc* proc = Entry<FilterProc* (*)()>(table_, FFT_ENTRY_ALLOC_PROC)();
    LocalStream* stream = nullptr;
    Entry<void (*)(HostFile*, LocalStream**, FilterProc*)>(table_, FFT_ENTRY_LOCAL_UP)(
        &file.host, &stream, proc);
    auto set = Entry<void (*)(int16_t, SORoutine, FilterProc*)>(table_, FFT_ENTRY_SET_SO_RTN);
    for (int i = 0; i < CountingRoutines::kCount; ++i) {
        set(routines.ids[i], routines.routines[i], proc);
    }
    FileTypeInfo info{};
    Entry<int32_t (*)(LocalStream*, uint32_t, uint32_t, FileTypeInfo*, FilterProc*)>(
        table_, FFT_ENTRY_STREAM_OPEN)(stream, 0, 0, &info, proc);
    Entry<int32_t (*)(LocalStream*, FilterProc*)>(table_, FFT_ENTRY_STREAM_SECTION)(stream, proc);
    auto read = Entry<int32_t (*)(LocalStream*, FilterProc*)>(table_, FFT_ENTRY_STREAM_READ);
    while (read(stream, proc) == 0) {
    }
    HostFile* back = nullptr;
    Entry<void (*)(LocalStream*, HostFile**)>(table_, FFT_ENTRY_LOCAL_DOWN)(stream, &back);
    Entry<void (*)(FilterProc*)>(table_, FFT_ENTRY_FREE_PROC)(proc);
}

CountingRoutines ExecutableRoutines() {
    CountingRoutines routines{};
    FftBenchCountingRoutines(&routines);
    return routines;
}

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
    const bool failed = std::ferror(f) != 0;
    std::fclose(f);
    if (failed) Fail("cannot read", path, "read error");
    return data;
}

}  // namespace bench
