/*
 * Turns a document session into trace lines: entry-point results go straight to out_, while most
 * routine calls are formatted by lines_, which is built over the same out_. Started has to come
 * before the calls, since it decides where the user words appear.
 */
#include "formats/events_writer.h"

#include <utility>

#include "formats/event_format.h"

namespace fft::formats {

// lines_ takes the member out_, declared before it, because the parameter has already been moved
// from.
EventsWriter::EventsWriter(LineWriter out, const WriterOptions& options)
    : DocumentWriter(options), out_(std::move(out)), lines_(out_, options.stopAtBreaks) {}

void EventsWriter::Started(const host::Session& session) {
    if (options_.showUser) {
        suffix_ = events::UserSuffix(session.user1(), session.user2());
        lines_.SetSuffix(suffix_);
    } else {
        out_(events::UserHeader(session.user1(), session.user2()));
    }
}

void EventsWriter::Opened(int32_t result, const FileTypeInfo& info) {
    out_(events::OpenResult(result, info));
}

void EventsWriter::Sectioned(int32_t result) { out_(events::SectionResult(result)); }

void EventsWriter::ReadDone(int32_t result) { out_(events::ReadResult(result)); }

// This line bypasses lines_, so the suffix is added by hand; it stays empty unless Started set it.
void EventsWriter::Break(uint32_t kind, uint32_t zero, int32_t answer) {
    // The line shows the answer the base class gives the module.
    out_(events::Break(kind, zero, answer) + suffix_);
}

bool RunEvents(const host::Module& module, HostFile* file, const WriterOptions& options,
               const LineWriter& out, std::string& error) {
    EventsWriter writer(out, options);
    return host::RunDocument(module, file, writer, error);
}

}  // namespace fft::formats
