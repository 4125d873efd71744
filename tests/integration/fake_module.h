// The controls of the stand-in module (fake_module.cpp), shared with the
// tests that load it.
#pragma once

#include <cstdint>

#include "fftfilter.h"

struct FakeControl {
    bool refuseInstance = false;   // VwAllocProc answers null
    bool refuseStream = false;     // VwLocalUp stores a null stream
    bool leaveEntryEmpty = false;  // VwGetRtns leaves entry 2 (VwStreamRead) null
    uint32_t firstUser1 = 0;       // when not 0, 0xC1 is reported with this user1
    int allocs = 0;
    int frees = 0;
    int localUps = 0;
    int localDowns = 0;
};

// Exported by the stand-in module; the tests look it up with dlsym.
using FakeModuleControlFn = FakeControl* (*)();
