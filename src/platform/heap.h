// The process heap the module allocates its records from.
#pragma once

#include <cstddef>
#include <cstdint>

// Allocates size bytes, not cleared; null when the heap refuses.
void* PlatformHeapAlloc(size_t size);

// Returns a block from PlatformHeapAlloc; null is ignored.
void PlatformHeapFree(void* block);

#ifdef FFT_HEAP_FAULTS
// Test control over the heap, per thread so that concurrent tests do not
// disturb each other. Built only into the test library.
struct HeapFaultPlan {
    // Refuse the allocation with this 1-based number counted from the last
    // ResetHeapFaults (0: refuse none).
    uint64_t failAt = 0;
    uint64_t allocations = 0;  // calls of PlatformHeapAlloc so far
    uint64_t frees = 0;        // calls of PlatformHeapFree with a block
    uint64_t refused = 0;      // allocations refused
};
HeapFaultPlan& ThreadHeapFaults();
void ResetHeapFaults(uint64_t failAt = 0);
#endif
