// A stand-in filter module for the host's error paths: VwGetRtns fills a
// table whose entries can be told to refuse an instance, give no stream,
// leave an entry empty, call an output routine with wrong user words, or
// with the words of another session.
// The test reaches the controls through FakeModuleControl().
#include "fake_module.h"

#include "stand_in_module.h"

namespace {

FakeControl g_control;

struct FakeProc {
    SOEmitCharFunc emitChar = nullptr;
    uint32_t user1 = 0;
    uint32_t user2 = 0;
};
FakeProc g_proc;
int g_stream;  // its address stands for the stream

LocalStream* FakeStream() { return reinterpret_cast<LocalStream*>(&g_stream); }

// Reports 0xC1 with the registered user words (or user1 as the test sets
// it), then 0xC2 with user2 wrong and 0xC3 with user1 naming no session.
int32_t StreamRead(LocalStream*, FilterProc*) {
    const uint32_t user1 = g_control.firstUser1 != 0 ? g_control.firstUser1 : g_proc.user1;
    g_proc.emitChar(0xC1, user1, g_proc.user2);
    g_proc.emitChar(0xC2, g_proc.user1, 0);
    g_proc.emitChar(0xC3, 0, g_proc.user2);
    return -1;
}
void LocalUp(HostFile*, LocalStream** stream, FilterProc*) {
    ++g_control.localUps;
    *stream = g_control.refuseStream ? nullptr : FakeStream();
}
void LocalDown(LocalStream*, HostFile** file) {
    ++g_control.localDowns;
    *file = nullptr;
}
FilterProc* AllocProc(void) {
    if (g_control.refuseInstance) return nullptr;
    ++g_control.allocs;
    return reinterpret_cast<FilterProc*>(&g_proc);
}
void FreeProc(FilterProc*) { ++g_control.frees; }
void SetUser(uint32_t user1, uint32_t user2, FilterProc*) {
    g_proc.user1 = user1;
    g_proc.user2 = user2;
}
void SetSoRtn(int16_t id, SORoutine routine, FilterProc*) {
    if (id == FFT_SO_EMIT_CHAR) g_proc.emitChar = reinterpret_cast<SOEmitCharFunc>(routine);
}

}  // namespace

extern "C" __attribute__((visibility("default"))) FakeControl* FakeModuleControl() {
    return &g_control;
}

extern "C" __attribute__((visibility("default"))) void VwGetRtns(void** table, uint16_t) {
    fft::test::standin::FillTable(
        table, {&StreamRead, &LocalUp, &LocalDown, &AllocProc, &FreeProc, &SetUser, &SetSoRtn});
    if (g_control.leaveEntryEmpty) table[FFT_ENTRY_STREAM_READ] = nullptr;
}
