// The entry table of a stand-in filter module, for the modules the tests
// build in place of the real one: VwGetRtns fills the host's table with
// the module's own instance and stream entries, and the rest with entries
// that do nothing and succeed. Included by one source of each stand-in
// module, so what it defines stays inside that module.
#pragma once

#include <cstddef>
#include <cstdint>

#include "fftfilter.h"

namespace fft::test::standin {
namespace {

// What a stand-in module does itself.
struct OwnEntries {
    int32_t (*streamRead)(LocalStream* stream, FilterProc* proc);
    void (*localUp)(HostFile* file, LocalStream** stream, FilterProc* proc);
    void (*localDown)(LocalStream* stream, HostFile** file);
    FilterProc* (*allocProc)(void);
    void (*freeProc)(FilterProc* proc);
    void (*setUser)(uint32_t user1, uint32_t user2, FilterProc* proc);
    void (*setSoRtn)(int16_t id, SORoutine routine, FilterProc* proc);
};

int32_t StreamOpen(LocalStream*, uint32_t, uint32_t, FileTypeInfo*, FilterProc*) { return 0; }
int32_t StreamSection(LocalStream*, FilterProc*) { return 0; }
int32_t StreamTell(LocalStream*, uint32_t* position) {
    *position = 0;
    return 0;
}
int32_t StreamSeek(LocalStream*, const uint32_t*) { return 0; }
int32_t GetInfo(void*, uint16_t) { return 0; }
void GetData(void*, FilterProc*) {}
void SetData(const void*, FilterProc*) {}
int32_t NoOp(void) { return 0; }

template <typename Fn>
void* Entry(Fn fn) {
    return reinterpret_cast<void*>(fn);
}

// What VwGetRtns stores in the host's table.
void FillTable(void** table, const OwnEntries& own) {
    void* const entries[] = {
        Entry(&StreamOpen),
        Entry(&StreamSection),
        Entry(own.streamRead),
        Entry(&StreamTell),
        Entry(&StreamSeek),
        Entry(&GetInfo),
        Entry(&GetData),
        Entry(&SetData),
        Entry(own.localUp),
        Entry(own.localDown),
        Entry(own.allocProc),
        Entry(own.freeProc),
        Entry(own.setUser),
        Entry(own.setSoRtn),
        Entry(&NoOp),
        nullptr,
        nullptr,
        Entry(&NoOp),
        Entry(&NoOp),
    };
    for (size_t i = 0; i < sizeof entries / sizeof entries[0]; ++i) table[i] = entries[i];
}

}  // namespace
}  // namespace fft::test::standin
