// A sink for the tests and the fuzz targets that turns each of the eleven
// output-routine calls into one Event, in the order the module makes them:
// the recorders of event lines (recorder.h, the integration tests' event
// sink) and the fuzz host's checked record all take their calls from it.
#pragma once

#include <cstdint>
#include <string>

#include "fftfilter.h"
#include "host/sink.h"

namespace fft::test {

enum class Routine : uint8_t {
    Char,
    Special,
    FontHeight,
    TabStop,
    Break,
    Section,
    Failure,
    FontId,
    LineHeight,
    CharSet,
    Property,
};

// One output-routine call and its arguments, in order. TabStop: kind,
// alignChar, leaderChar, position. Break: kind, second argument, answer.
struct Event {
    Routine routine;
    uint32_t a = 0, b = 0, c = 0, d = 0;
    bool operator==(const Event&) const = default;
};

// The tab-stop record a TabStop event was made from.
inline TabStopRecord StopOf(const Event& e) {
    return TabStopRecord{static_cast<int32_t>(e.a), static_cast<int32_t>(e.b),
                         static_cast<int32_t>(e.c), static_cast<int32_t>(e.d)};
}

// The event's line in the format of events/event_format.h (the call lines
// of `fftconv -t events`). Not in the fuzz targets, which keep events only.
std::string EventLine(const Event& e);

class CallSink : public host::Sink {
   public:
    void EmitChar(uint32_t ch) final { Take({Routine::Char, ch}); }
    void EmitSpecial(uint32_t code) final { Take({Routine::Special, code}); }
    void SetFontHeight(uint32_t height) final { Take({Routine::FontHeight, height}); }
    // The record is read whole during the call, as it must be valid then.
    void AddTabStop(const TabStopRecord& stop) final {
        Take({Routine::TabStop, static_cast<uint32_t>(stop.kind),
              static_cast<uint32_t>(stop.alignChar), static_cast<uint32_t>(stop.leaderChar),
              static_cast<uint32_t>(stop.position)});
    }
    int32_t EmitBreak(uint32_t kind, uint32_t zero) final {
        const int32_t answer = Answer(kind);
        Take({Routine::Break, kind, zero, static_cast<uint32_t>(answer)});
        return answer;
    }
    void StartSection(uint32_t a, uint32_t b, uint32_t c) final {
        Take({Routine::Section, a, b, c});
    }
    void ReportFailure(uint32_t code) final { Take({Routine::Failure, code}); }
    void SetFontId(uint32_t id) final { Take({Routine::FontId, id}); }
    void SetLineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2) final {
        Take({Routine::LineHeight, three, static_cast<uint32_t>(height), zero1, zero2});
    }
    void SetCharSet(uint32_t charSet) final { Take({Routine::CharSet, charSet}); }
    void SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) final {
        Take({Routine::Property, code, x, y, z});
    }

   protected:
    // The break routine's answer for a break of this kind, asked before its
    // event is taken; 0 goes on.
    virtual int32_t Answer(uint32_t /*kind*/) { return 0; }
    // Each call, during the call.
    virtual void Take(const Event& event) = 0;
};

}  // namespace fft::test
