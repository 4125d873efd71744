// A host side for tests: registers every output routine the filter calls
// and records each call as one line of the stable event format (EventLine).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "call_sink.h"
#include "fftfilter.h"

namespace fft::test {

struct Recorder : CallSink {
    std::vector<std::string> events;
    // Answer of SOEmitBreak for each call; default: go on (0).
    std::function<int32_t(uint32_t kind)> breakAnswer;
    // Every tab stop record seen, copied during the call.
    std::vector<TabStopRecord> tabStops;
    // When set, each event ends in " @N": the stream's position during the
    // call, to show which bytes a handler had taken by then.
    LocalStream* positionOf = nullptr;
    // When set, called at the end of every character call with the number
    // of character calls so far (1 for the first): a host that acts from
    // inside the routine, moving the stream for one.
    std::function<void(size_t chars)> duringChar;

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
        chars_ = 0;
    }

   private:
    int32_t Answer(uint32_t kind) override { return breakAnswer ? breakAnswer(kind) : 0; }
    void Take(const Event& event) override;
    size_t chars_ = 0;
};

}  // namespace fft::test
