// A recording sink for tests that drive a session themselves: one line per
// routine call, in the format of events/event_format.h (the call lines of
// `fftconv -t events`).
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "call_sink.h"
#include "fftfilter.h"
#include "host/document_run.h"
#include "host/module.h"

namespace fft::integration {

// Receives each line, without its newline.
using LineWriter = std::function<void(const std::string& line)>;

// A sink that turns every routine call into its event line.
class EventSink : public test::CallSink {
   public:
    // stopAtBreaks: answer 1 at every paragraph break (kind 1), else 0.
    EventSink(LineWriter out, bool stopAtBreaks) : out_(std::move(out)), stop_(stopAtBreaks) {}

   private:
    int32_t Answer(uint32_t kind) override { return stop_ && kind == FFT_BREAK_PARAGRAPH ? 1 : 0; }
    void Take(const test::Event& event) override { out_(test::EventLine(event)); }

    LineWriter out_;
    bool stop_;
};

// Runs the document in file through module into the events format, read as
// run says, and collects the lines `fftconv -t events` would print. Returns
// false with a reason in error when the session cannot be started.
bool RunEvents(const host::Module& module, HostFile* file, const host::RunOptions& run,
               std::vector<std::string>& lines, std::string& error);

}  // namespace fft::integration
