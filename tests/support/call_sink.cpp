/*
 * Turns a recorded Event into its text line: the routine picks the formatter, which gets just the
 * fields CallSink fills for that call.
 */
#include "call_sink.h"

#include "events/event_format.h"

namespace fft::test {

std::string EventLine(const Event& e) {
    switch (e.routine) {
        case Routine::Char: return events::Char(e.a);
        case Routine::Special: return events::Special(e.a);
        case Routine::FontHeight: return events::FontHeight(e.a);
        case Routine::TabStop: return events::TabStop(StopOf(e));
        // CallSink stored the signed answer as unsigned; the cast restores the sign, so 0xFFFFFFFF
        // is passed on as -1.
        case Routine::Break: return events::Break(e.a, e.b, static_cast<int32_t>(e.c));
        case Routine::Section: return events::Section(e.a, e.b, e.c);
        case Routine::Failure: return events::Failure(e.a);
        case Routine::FontId: return events::FontId(e.a);
        case Routine::LineHeight:
            return events::LineHeight(e.a, static_cast<int32_t>(e.b), e.c, e.d);
        case Routine::CharSet: return events::CharSet(e.a);
        case Routine::Property: return events::Property(e.a, e.b, e.c, e.d);
    }
    // Reached only when routine holds no named enumerator; the line is then empty.
    return {};
}

}  // namespace fft::test
