// The events trace (docs/events.md) as an output format: every routine call
// and entry-point result, one line each, handed to a LineWriter. Every
// special character is its own line, so a line end that the module reports
// on request (option 113) shows as `special 2` where it occurred.
#pragma once

#include "formats/document_writer.h"
#include "formats/event_host.h"

namespace fft::formats {

class EventsWriter : public DocumentWriter {
   public:
    // Only stopAtBreaks and showUser of options matter.
    EventsWriter(LineWriter out, const WriterOptions& options);

    void Started(const host::Session& session) override;
    void Opened(int32_t result, const FileTypeInfo& info) override;
    void Sectioned(int32_t result) override;
    void ReadDone(int32_t result) override;

    void EmitChar(uint32_t ch) override { lines_.EmitChar(ch); }
    void EmitSpecial(uint32_t code) override { lines_.EmitSpecial(code); }
    void SetFontHeight(uint32_t height) override { lines_.SetFontHeight(height); }
    void AddTabStop(const TabStopRecord& stop) override { lines_.AddTabStop(stop); }
    void Break(uint32_t kind, uint32_t zero, int32_t answer) override;
    void StartSection(uint32_t a, uint32_t b, uint32_t c) override { lines_.StartSection(a, b, c); }
    void ReportFailure(uint32_t code) override { lines_.ReportFailure(code); }
    void SetFontId(uint32_t id) override { lines_.SetFontId(id); }
    void SetLineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2) override {
        lines_.SetLineHeight(three, height, zero1, zero2);
    }
    void SetCharSet(uint32_t charSet) override { lines_.SetCharSet(charSet); }
    void SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) override {
        lines_.SetProperty(code, x, y, z);
    }

   private:
    LineWriter out_;
    EventSink lines_;
    std::string suffix_;
};

// Runs one document over file into out as EventsWriter writes it: the
// header line (unless options.showUser), the open and section lines, then
// every read's calls and result line. Returns false with a reason in error
// when the session cannot be started (nothing is written then).
bool RunEvents(const host::Module& module, HostFile* file, const WriterOptions& options,
               const LineWriter& out, std::string& error);

}  // namespace fft::formats
