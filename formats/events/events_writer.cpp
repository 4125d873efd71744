/*
 * Turns what happens in a session into text lines: each handler has a function in events build the
 * line from its arguments, then hands it on. Results of the entry points go through Result, the
 * module's calls to the host through Call.
 */
#include "formats/events/events_writer.h"

#include "events/event_format.h"

namespace fft::formats {

// The two user values are shown in one of two ways: kept in suffix_ when showUser is set, with no
// header line, or given once in a header line.
void EventsWriter::Started(const host::Session& session) {
    if (options_.showUser) {
        suffix_ = events::UserSuffix(session.user1(), session.user2());
    } else {
        Result(events::UserHeader(session.user1(), session.user2()));
    }
}

void EventsWriter::Opened(int32_t result, const FileTypeInfo& info) {
    Result(events::OpenResult(result, info));
}
void EventsWriter::Sectioned(int32_t result) { Result(events::SectionResult(result)); }
void EventsWriter::ReadDone(int32_t result) { Result(events::ReadResult(result)); }

void EventsWriter::EmitChar(uint32_t ch) { Call(events::Char(ch)); }
void EventsWriter::EmitSpecial(uint32_t code) { Call(events::Special(code)); }
void EventsWriter::SetFontHeight(uint32_t height) { Call(events::FontHeight(height)); }
void EventsWriter::AddTabStop(const TabStopRecord& stop) { Call(events::TabStop(stop)); }
// The line shows the answer the read gave the module.
void EventsWriter::Break(uint32_t kind, uint32_t zero, int32_t answer) {
    Call(events::Break(kind, zero, answer));
}
void EventsWriter::StartSection(uint32_t a, uint32_t b, uint32_t c) {
    Call(events::Section(a, b, c));
}
void EventsWriter::ReportFailure(uint32_t code) { Call(events::Failure(code)); }
void EventsWriter::SetFontId(uint32_t id) { Call(events::FontId(id)); }
// Even the arguments named for a fixed value are passed on as received, so the formatter works
// from what the call really carried.
void EventsWriter::SetLineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2) {
    Call(events::LineHeight(three, height, zero1, zero2));
}
void EventsWriter::SetCharSet(uint32_t charSet) { Call(events::CharSet(charSet)); }
void EventsWriter::SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) {
    Call(events::Property(code, x, y, z));
}

}  // namespace fft::formats
