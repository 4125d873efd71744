// A host side for tests: registers every output routine the filter calls
// and records each call as one line of the stable event format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fftfilter.h"

namespace fft::test {

struct Recorder {
    std::vector<std::string> events;
    // Answer of SOEmitBreak for each call; default: go on (0).
    std::function<int32_t(uint32_t kind)> breakAnswer;
    // Every tab stop record seen, copied during the call.
    std::vector<TabStopRecord> tabStops;
    // When set, each event ends in " @N": the stream's position during the
    // call, to show which bytes a handler had taken by then.
    LocalStream* positionOf = nullptr;

    // Registers the eleven routines on proc with VwSetSoRtn-like setter and
    // stores this recorder's address in the user words.
    using SetSoRtn = void (*)(int16_t, SORoutine, FilterProc*);
    using SetUser = void (*)(uint32_t, uint32_t, FilterProc*);
    void Attach(FilterProc* proc, SetSoRtn setSoRtn = &VwSetSoRtn, SetUser setUser = &VwSetUser);

    // Events from index `from` on, joined with newlines, for readable diffs.
    std::string Joined(size_t from = 0) const;
    void Clear() {
        events.clear();
        tabStops.clear();
    }
};

}  // namespace fft::test
