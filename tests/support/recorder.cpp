/*
 * Turns host callbacks into text lines in events. Attach points a proc's output routines and user
 * words at this recorder, so the recorder must stay alive and in place while that proc can still
 * call out.
 */
#include "recorder.h"

#include "host/sink_routines.h"

namespace fft::test {

// Every event, with the position stamp when positionOf is set.
void Recorder::Take(const Event& event) {
    std::string line = EventLine(event);
    if (positionOf != nullptr) {
        uint32_t position = 0;
        VwStreamTell(positionOf, &position);
        line += " @" + std::to_string(position);
    }
    events.push_back(std::move(line));
    if (event.routine == Routine::TabStop) tabStops.push_back(StopOf(event));
    if (event.routine == Routine::Char) {
        ++chars_;
        // Comes last, so the line and its stamp are already stored if the function moves the
        // stream.
        if (duringChar) duringChar(chars_);
    }
}

void Recorder::Attach(FilterProc* proc, SetSoRtn setSoRtn, SetUser setUser) {
    host::SinkRoutines<host::AddressUsers>::Register(setSoRtn, proc);
    setUser(host::AddressUsers::User1(*this), host::AddressUsers::User2(*this), proc);
}

std::string Recorder::Joined(size_t from) const {
    std::string out;
    for (size_t i = from; i < events.size(); ++i) {
        out += events[i];
        out += '\n';
    }
    return out;
}

}  // namespace fft::test
