// A host side for tests: registers every output routine the filter calls
// and records each call as one line of the stable event format.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fftfilter.h"
#include "host/sink.h"

namespace fft::test {

struct Recorder : host::Sink {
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

    void EmitChar(uint32_t ch) override;
    void EmitSpecial(uint32_t code) override;
    void SetFontHeight(uint32_t height) override;
    void AddTabStop(const TabStopRecord& stop) override;
    int32_t EmitBreak(uint32_t kind, uint32_t zero) override;
    void StartSection(uint32_t a, uint32_t b, uint32_t c) override;
    void ReportFailure(uint32_t code) override;
    void SetFontId(uint32_t id) override;
    void SetLineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2) override;
    void SetCharSet(uint32_t charSet) override;
    void SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) override;

    // Events from index `from` on, joined with newlines, for readable diffs.
    std::string Joined(size_t from = 0) const;
    void Clear() {
        events.clear();
        tabStops.clear();
        chars_ = 0;
    }

   private:
    void Add(std::string event);
    size_t chars_ = 0;
};

}  // namespace fft::test
