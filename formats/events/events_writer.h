// The events trace (docs/events.md) as an output format: every routine call
// and entry-point result, one line each, in the format of
// events/event_format.h.
// Every special character is its own line, so a line end that the module
// reports on request (option 113) shows as `special 2` where it occurred.
#pragma once

#include <string>
#include <string_view>

#include "formats/layer/document_writer.h"
#include "formats/output/output_stream.h"

namespace fft::formats {

class EventsWriter : public DocumentWriter {
   public:
    // Only showUser of options matters.
    EventsWriter(OutputStream& out, const WriterOptions& options)
        : DocumentWriter(options), out_(out) {}

    void Started(const host::Session& session) override;
    void Opened(int32_t result, const FileTypeInfo& info) override;
    void Sectioned(int32_t result) override;
    void ReadDone(int32_t result) override;

    void EmitChar(uint32_t ch) override;
    void EmitSpecial(uint32_t code) override;
    void SetFontHeight(uint32_t height) override;
    void AddTabStop(const TabStopRecord& stop) override;
    void Break(uint32_t kind, uint32_t zero, int32_t answer) override;
    void StartSection(uint32_t a, uint32_t b, uint32_t c) override;
    void ReportFailure(uint32_t code) override;
    void SetFontId(uint32_t id) override;
    void SetLineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2) override;
    void SetCharSet(uint32_t charSet) override;
    void SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) override;

   private:
    // A routine call's line: with the user words when showUser is set.
    void Call(std::string_view line) {
        out_.Write(line);
        out_.Write(suffix_);
        out_.Put('\n');
    }
    // An entry point's result line, or the header.
    void Result(std::string_view line) {
        out_.Write(line);
        out_.Put('\n');
    }

    OutputStream& out_;
    std::string suffix_;  // events::UserSuffix once started, when showUser is set
};

}  // namespace fft::formats
