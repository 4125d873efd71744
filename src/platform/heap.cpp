/*
 * Forwards allocation and release to malloc and free, and under FFT_HEAP_FAULTS also counts the
 * calls per thread and refuses one chosen allocation.
 */
#include "platform/heap.h"

#include <cstdlib>

#ifdef FFT_HEAP_FAULTS
HeapFaultPlan& ThreadHeapFaults() {
    thread_local HeapFaultPlan plan;
    return plan;
}

void ResetHeapFaults(uint64_t failAt) {
    ThreadHeapFaults() = HeapFaultPlan{};
    ThreadHeapFaults().failAt = failAt;
}
#endif

void* PlatformHeapAlloc(size_t size) {
#ifdef FFT_HEAP_FAULTS
    HeapFaultPlan& plan = ThreadHeapFaults();
    // The count rises before it is compared, so the first call is number 1 and a failAt of 0
    // matches none.
    if (++plan.allocations == plan.failAt) {
        ++plan.refused;
        return nullptr;
    }
#endif
    // A zero-byte request still gets a distinct block, as a heap does.
    return std::malloc(size == 0 ? 1 : size);
}

void PlatformHeapFree(void* block) {
    if (block == nullptr) return;
#ifdef FFT_HEAP_FAULTS
    ++ThreadHeapFaults().frees;
#endif
    std::free(block);
}
