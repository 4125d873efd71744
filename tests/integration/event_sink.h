// A recording sink for tests that drive a session themselves: one line per
// routine call, in the format of event_format.h (the call lines of
// `fftconv -t events`).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "fftfilter.h"
#include "host/document_run.h"
#include "host/module.h"
#include "host/sink.h"

namespace fft::integration {

// Receives each line, without its newline.
using LineWriter = std::function<void(const std::string& line)>;

// A sink that turns every routine call into its event line.
class EventSink : public host::Sink {
   public:
    // stopAtBreaks: answer 1 at every paragraph break (kind 1), else 0.
    EventSink(LineWriter out, bool stopAtBreaks) : out_(std::move(out)), stop_(stopAtBreaks) {}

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
    void Put(const std::string& line) { out_(line); }

    LineWriter out_;
    bool stop_;
};

// Runs the document in file through module into the events format, read as
// run says, and collects the lines `fftconv -t events` would print. Returns
// false with a reason in error when the session cannot be started.
bool RunEvents(const host::Module& module, HostFile* file, const host::RunOptions& run,
               std::vector<std::string>& lines, std::string& error);

}  // namespace fft::integration
