// The events sink: one line per host call, in the format of
// event_format.h. EventsWriter (events_writer.h) adds the entry-point
// results and is what `fftconv -t events` prints; docs/events.md describes
// the lines.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "fftfilter.h"
#include "host/module.h"
#include "host/session.h"

namespace fft::formats {

// Receives each line, without its newline.
using LineWriter = std::function<void(const std::string& line)>;

// A sink that turns every routine call into its event line.
class EventSink : public host::Sink {
   public:
    // stopAtBreaks: answer 1 at every paragraph break (kind 1), else 0.
    EventSink(LineWriter out, bool stopAtBreaks) : out_(std::move(out)), stop_(stopAtBreaks) {}

    // Appended to every call line from now on (events::UserSuffix).
    void SetSuffix(std::string suffix) { suffix_ = std::move(suffix); }

    void EmitChar(uint32_t ch) override;
    void EmitSpecial(uint32_t code) override;
    void SetFontHeight(uint32_t height) override;
    void AddTabStop(const TabStopRecord& stop) override;
    int32_t EmitBreak(uint32_t kind, uint32_t zero) override;
    void StartSection(uint32_t a, uint32_t b, uint32_t c) override;
    void ReportFailure(uint32_t code) override;
    void SetFontId(uint32_t id) override;
    void SetLineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2) override;
    void SetCharSet(uint32_t charSet) override;
    void SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) override;

   private:
    void Put(const std::string& line) { out_(line + suffix_); }

    LineWriter out_;
    bool stop_;
    std::string suffix_;
};

}  // namespace fft::formats
