#include "recorder.h"

#include "formats/event_format.h"

namespace fft::test {
namespace {

Recorder& Of(uint32_t user1, uint32_t user2) {
    const uintptr_t address = (uintptr_t{user2} << 32) | user1;
    return *reinterpret_cast<Recorder*>(address);
}

// Appends the position stamp to the event just recorded.
void Stamp(Recorder& r) {
    if (r.positionOf == nullptr || r.events.empty()) return;
    uint32_t position = 0;
    VwStreamTell(r.positionOf, &position);
    r.events.back() += " @" + std::to_string(position);
}

int32_t OnChar(uint32_t ch, uint32_t u1, uint32_t u2) {
    Recorder& r = Of(u1, u2);
    r.events.push_back(events::Char(ch));
    Stamp(r);
    return 0;
}
int32_t OnSpecial(uint32_t code, uint32_t u1, uint32_t u2) {
    Recorder& r = Of(u1, u2);
    r.events.push_back(events::Special(code));
    Stamp(r);
    return 0;
}
int32_t OnFontHeight(uint32_t height, uint32_t u1, uint32_t u2) {
    Recorder& r = Of(u1, u2);
    r.events.push_back(events::FontHeight(height));
    Stamp(r);
    return 0;
}
int32_t OnTabStop(const TabStopRecord* stop, uint32_t u1, uint32_t u2) {
    Recorder& r = Of(u1, u2);
    r.events.push_back(events::TabStop(*stop));
    Stamp(r);
    r.tabStops.push_back(*stop);
    return 0;
}
int32_t OnBreak(uint32_t kind, uint32_t zero, uint32_t u1, uint32_t u2) {
    Recorder& r = Of(u1, u2);
    const int32_t answer = r.breakAnswer ? r.breakAnswer(kind) : 0;
    r.events.push_back(events::Break(kind, zero, answer));
    Stamp(r);
    return answer;
}
int32_t OnSection(uint32_t a, uint32_t b, uint32_t c, uint32_t u1, uint32_t u2) {
    Recorder& r = Of(u1, u2);
    r.events.push_back(events::Section(a, b, c));
    Stamp(r);
    return 0;
}
int32_t OnFailure(uint32_t code, uint32_t u1, uint32_t u2) {
    Recorder& r = Of(u1, u2);
    r.events.push_back(events::Failure(code));
    Stamp(r);
    return 0;
}
int32_t OnFontId(uint32_t id, uint32_t u1, uint32_t u2) {
    Recorder& r = Of(u1, u2);
    r.events.push_back(events::FontId(id));
    Stamp(r);
    return 0;
}
int32_t OnLineHeight(uint32_t three, int32_t height, uint32_t z1, uint32_t z2, uint32_t u1,
                     uint32_t u2) {
    Recorder& r = Of(u1, u2);
    r.events.push_back(events::LineHeight(three, height, z1, z2));
    Stamp(r);
    return 0;
}
int32_t OnCharSet(uint32_t charSet, uint32_t u1, uint32_t u2) {
    Recorder& r = Of(u1, u2);
    r.events.push_back(events::CharSet(charSet));
    Stamp(r);
    return 0;
}
int32_t OnProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z, uint32_t u1, uint32_t u2) {
    Recorder& r = Of(u1, u2);
    r.events.push_back(events::Property(code, x, y, z));
    Stamp(r);
    return 0;
}

template <typename Fn>
SORoutine AsRoutine(Fn fn) {
    return reinterpret_cast<SORoutine>(fn);
}

}  // namespace

void Recorder::Attach(FilterProc* proc, SetSoRtn setSoRtn, SetUser setUser) {
    setSoRtn(FFT_SO_EMIT_CHAR, AsRoutine(&OnChar), proc);
    setSoRtn(FFT_SO_EMIT_SPECIAL, AsRoutine(&OnSpecial), proc);
    setSoRtn(FFT_SO_SET_FONT_HEIGHT, AsRoutine(&OnFontHeight), proc);
    setSoRtn(FFT_SO_ADD_TAB_STOP, AsRoutine(&OnTabStop), proc);
    setSoRtn(FFT_SO_EMIT_BREAK, AsRoutine(&OnBreak), proc);
    setSoRtn(FFT_SO_START_SECTION, AsRoutine(&OnSection), proc);
    setSoRtn(FFT_SO_REPORT_FAILURE, AsRoutine(&OnFailure), proc);
    setSoRtn(FFT_SO_SET_FONT_ID, AsRoutine(&OnFontId), proc);
    setSoRtn(FFT_SO_SET_LINE_HEIGHT, AsRoutine(&OnLineHeight), proc);
    setSoRtn(FFT_SO_SET_CHAR_SET, AsRoutine(&OnCharSet), proc);
    setSoRtn(FFT_SO_SET_PROPERTY, AsRoutine(&OnProperty), proc);
    const uintptr_t address = reinterpret_cast<uintptr_t>(this);
    setUser(static_cast<uint32_t>(address), static_cast<uint32_t>(address >> 32), proc);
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
