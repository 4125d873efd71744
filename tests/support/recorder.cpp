/*
 * Writes the filter's output calls down as lines of text that a test can compare. Attach puts the
 * recorder's address in the user words, and the calls then arrive at the overrides, which format
 * their arguments and hand the line to Add. Attach has to run before the filter reports anything,
 * and the recorder must stay at that address while the routines are in use.
 */
#include "recorder.h"

#include "formats/event_format.h"
#include "host/sink_routines.h"

namespace fft::test {

// Every event, with the position stamp when positionOf is set.
void Recorder::Add(std::string event) {
    if (positionOf != nullptr) {
        uint32_t position = 0;
        VwStreamTell(positionOf, &position);
        event += " @" + std::to_string(position);
    }
    events.push_back(std::move(event));
}

void Recorder::EmitChar(uint32_t ch) {
    Add(fft::events::Char(ch));
    ++chars_;
    // Runs after the event is stored, so a callback that moves the stream does not alter this
    // character's stamp.
    if (duringChar) duringChar(chars_);
}
void Recorder::EmitSpecial(uint32_t code) { Add(fft::events::Special(code)); }
void Recorder::SetFontHeight(uint32_t height) { Add(fft::events::FontHeight(height)); }
void Recorder::AddTabStop(const TabStopRecord& stop) {
    Add(fft::events::TabStop(stop));
    tabStops.push_back(stop);
}
int32_t Recorder::EmitBreak(uint32_t kind, uint32_t zero) {
    // The answer is fetched first because the recorded line carries it, as in "break 2 0 -> 0".
    // With no breakAnswer set it is 0.
    const int32_t answer = breakAnswer ? breakAnswer(kind) : 0;
    Add(fft::events::Break(kind, zero, answer));
    return answer;
}
void Recorder::StartSection(uint32_t a, uint32_t b, uint32_t c) {
    Add(fft::events::Section(a, b, c));
}
void Recorder::ReportFailure(uint32_t code) { Add(fft::events::Failure(code)); }
void Recorder::SetFontId(uint32_t id) { Add(fft::events::FontId(id)); }
void Recorder::SetLineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2) {
    Add(fft::events::LineHeight(three, height, zero1, zero2));
}
void Recorder::SetCharSet(uint32_t charSet) { Add(fft::events::CharSet(charSet)); }
void Recorder::SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) {
    Add(fft::events::Property(code, x, y, z));
}

void Recorder::Attach(FilterProc* proc, SetSoRtn setSoRtn, SetUser setUser) {
    host::SinkRoutines<host::AddressUsers>::Register(setSoRtn, proc);
    setUser(host::AddressUsers::User1(*this), host::AddressUsers::User2(*this), proc);
}

// An index at or past the end gives an empty string.
std::string Recorder::Joined(size_t from) const {
    std::string out;
    for (size_t i = from; i < events.size(); ++i) {
        out += events[i];
        out += '\n';
    }
    return out;
}

}  // namespace fft::test
