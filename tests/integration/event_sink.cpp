/*
 * Turns a document's routine calls into text lines by two separate routes. EventSink formats each
 * call and hands the line straight to the caller's LineWriter. RunEvents bypasses EventSink:
 * host::RunDocument drives an EventsWriter whose output gathers in memory and is split into lines
 * once the run has succeeded.
 */
#include "event_sink.h"

#include "formats/byte_sink.h"
#include "formats/event_format.h"
#include "formats/events_writer.h"
#include "formats/output_stream.h"
#include "helpers.h"

namespace fft::integration {

void EventSink::EmitChar(uint32_t ch) { Put(events::Char(ch)); }
void EventSink::EmitSpecial(uint32_t code) { Put(events::Special(code)); }
void EventSink::SetFontHeight(uint32_t height) { Put(events::FontHeight(height)); }
void EventSink::AddTabStop(const TabStopRecord& stop) { Put(events::TabStop(stop)); }
int32_t EventSink::EmitBreak(uint32_t kind, uint32_t zero) {
    // Decided before the line is written, so the line shows the very answer returned: with stop_
    // set, kind 1 gives "break 1 0 -> 1", kind 2 "break 2 0 -> 0".
    const int32_t answer = stop_ && kind == FFT_BREAK_PARAGRAPH ? 1 : 0;
    Put(events::Break(kind, zero, answer));
    return answer;
}
void EventSink::StartSection(uint32_t a, uint32_t b, uint32_t c) { Put(events::Section(a, b, c)); }
void EventSink::ReportFailure(uint32_t code) { Put(events::Failure(code)); }
void EventSink::SetFontId(uint32_t id) { Put(events::FontId(id)); }
void EventSink::SetLineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2) {
    Put(events::LineHeight(three, height, zero1, zero2));
}
void EventSink::SetCharSet(uint32_t charSet) { Put(events::CharSet(charSet)); }
void EventSink::SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) {
    Put(events::Property(code, x, y, z));
}

namespace {

// Keeps every byte written.
class MemorySink : public formats::ByteSink {
   public:
    int Write(std::string_view bytes) override {
        bytes_.append(bytes);
        return 0;
    }
    const std::string& bytes() const { return bytes_; }

   private:
    std::string bytes_;
};

}  // namespace

bool RunEvents(const host::Module& module, HostFile* file, const host::RunOptions& run,
               std::vector<std::string>& lines, std::string& error) {
    // Each object is built on the one before, so this order also destroys the users first.
    MemorySink memory;
    formats::OutputStream out(memory);
    formats::EventsWriter writer(out, formats::WriterOptions{});
    // On failure lines keeps its earlier contents; on success they are replaced, not added to.
    if (!host::RunDocument(module, file, writer, run, error)) return false;
    out.Finish();
    lines = Lines(memory.bytes());
    return true;
}

}  // namespace fft::integration
