// Host output routines that only count their calls, as a host that does
// the least possible with each call. The same source is built into the
// benchmark programs and into a small shared library, so that a routine in
// the executable and one in a library can be measured against each other.
#pragma once

#include <cstdint>

#include "fftfilter.h"

struct RoutineCounts {
    uint64_t chars;  // SOEmitChar
    uint64_t other;  // every other routine
};

// The eleven routines the module calls, by routine ID, and the counts they
// add to.
struct CountingRoutines {
    static constexpr int kCount = 11;
    int16_t ids[kCount];
    SORoutine routines[kCount];
    RoutineCounts* counts;
};

// Fills `out` with this copy's routines and counts. Looked up by name in the
// shared library.
extern "C" void FftBenchCountingRoutines(CountingRoutines* out);
using FftBenchCountingRoutinesFunc = void (*)(CountingRoutines*);
