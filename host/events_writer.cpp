/*
 * Turns the steps and breaks of a document into text lines, which go through Line to one stream,
 * as do those that lines_ hands back.
 */
#include "events_writer.h"

#include "event_format.h"

namespace fft::host {

EventsWriter::EventsWriter(OutputStream& out, const WriterOptions& options)
    : DocumentWriter(out, options),
      lines_([this](const std::string& line) { Line(line); }, options.stopAtBreaks) {}

void EventsWriter::Line(const std::string& line) {
    out_.Write(line);
    out_.Put('\n');
}

void EventsWriter::Started(const Session& session) {
    if (options_.showUser) {
        suffix_ = events::UserSuffix(session.user1(), session.user2());
        // Kept in suffix_ as well, because Break builds its line without lines_ and must add the
        // suffix itself.
        lines_.SetSuffix(suffix_);
    } else {
        Line(events::UserHeader(session.user1(), session.user2()));
    }
}

void EventsWriter::Opened(int32_t result, const FileTypeInfo& info) {
    Line(events::OpenResult(result, info));
}

void EventsWriter::Sectioned(int32_t result) { Line(events::SectionResult(result)); }

void EventsWriter::ReadDone(int32_t result) { Line(events::ReadResult(result)); }

// Called from EmitBreak before it returns, so the line is written before the module gets its
// answer.
void EventsWriter::Break(uint32_t kind, uint32_t zero, int32_t answer) {
    // The line shows the answer the base class gives the module.
    Line(events::Break(kind, zero, answer) + suffix_);
}

}  // namespace fft::host
