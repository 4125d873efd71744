// Allocation, release and save data of the per-document instance.
#include <cstring>

#include "frame/export.h"
#include "frame/filter_proc.h"
#include "platform/heap.h"

FFT_EXPORT FilterProc* VwAllocProc(void) {
    void* block = PlatformHeapAlloc(sizeof(FilterProc));
    if (block == nullptr) return nullptr;
    // This leaves the routine slots null too, and the typed calls never test a slot:
    // ResetRoutineSlots must run before the first of them.
    std::memset(block, 0, sizeof(FilterProc));
    FilterProc* proc = static_cast<FilterProc*>(block);
    proc->self = proc;
    return proc;
}

FFT_EXPORT void VwFreeProc(FilterProc* proc) {
    // self is read from the record, so proc itself must not be null.
    if (proc->self != nullptr) PlatformHeapFree(proc->self);
}

FFT_EXPORT void VwGetData(void* dest, FilterProc* proc) {
    std::memcpy(dest, &proc->save, sizeof(SaveData));
}

FFT_EXPORT void VwSetData(const void* src, FilterProc* proc) {
    // Replaces only the head of the record; stream, pending blanks, routine slots and user words
    // stay.
    std::memcpy(&proc->save, src, sizeof(SaveData));
}

FFT_EXPORT void VwSetUser(uint32_t user1, uint32_t user2, FilterProc* proc) {
    proc->user1 = user1;
    proc->user2 = user2;
}
