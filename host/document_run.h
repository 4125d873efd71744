// Driving one whole document through the module, in the host's order, into
// a DocumentSink: a Sink that is also told where the document stands.
//
// A document sink sees, in this order:
//   Started      the session exists (its user words are known)
//   Opened       VwStreamOpen's result and file-type record
//   Sectioned    VwStreamSection's result
//   the routine calls of each read, then ReadDone with the read's result,
//                until a read returns anything but 0
//   Finished     the document is over; write what is still owed
// Nothing may be written before Started, so a document whose session cannot
// start leaves its output empty. A document abandoned is never Finished.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include "fftfilter.h"
#include "host/host_file.h"
#include "host/module.h"
#include "host/session.h"
#include "host/sink.h"

namespace fft::host {

// How a document is read.
struct RunOptions {
    // Answer 1 at every paragraph break, so that each read ends there and
    // the next one goes on from it; else 0, and one read takes the whole
    // document.
    bool stopAtBreaks = false;
};

class DocumentSink : public Sink {
   public:
    virtual void Started(const Session& /*session*/) {}
    virtual void Opened(int32_t /*result*/, const FileTypeInfo& /*info*/) {}
    virtual void Sectioned(int32_t /*result*/) {}
    virtual void ReadDone(int32_t /*result*/) {}
    virtual void Finished() {}

    // The answer to a break is the run's (RunOptions), not the sink's: it
    // is given here and the break handed on to Break with it.
    int32_t EmitBreak(uint32_t kind, uint32_t zero) final {
        // The end of an abandoned document is not handed on.
        if (kind == FFT_BREAK_DOCUMENT && Abandoned()) return 0;
        const int32_t answer = stopAtBreaks_ && kind == FFT_BREAK_PARAGRAPH ? 1 : 0;
        Break(kind, zero, answer);
        return answer;
    }
    virtual void Break(uint32_t /*kind*/, uint32_t /*zero*/, int32_t /*answer*/) {}

    // Set by RunDocument from its RunOptions; a test that plays the
    // driver's part sets it itself.
    void AnswerBreaks(const RunOptions& run) { stopAtBreaks_ = run.stopAtBreaks; }
    // Set by RunDocument: once abandoned() is true, the document is left
    // unfinished (neither its end nor Finished is handed on).
    void AbandonWhen(std::function<bool()> abandoned) { abandoned_ = std::move(abandoned); }
    bool Abandoned() const { return abandoned_ && abandoned_(); }

   private:
    bool stopAtBreaks_ = false;
    std::function<bool()> abandoned_;
};

// Starts a document's session as Session::Start does, for a caller that
// must do something with the start itself (set a process-wide option under
// a lock of its own).
using SessionStarter =
    std::function<std::unique_ptr<Session>(const Module&, HostFile*, Sink&, std::string& error)>;

// Runs the document in file through module into sink, read as run says,
// the session started by start (Session::Start when empty). Returns false
// with a one-line reason in error when the session cannot be started; the
// sink has then seen nothing. Output errors are the sink's to tell.
// abandoned, when given, is asked at the document's end: true (a reader
// that stopped the document) leaves the sink unfinished, so what it would
// write at the end (the end of a package, the parts it holds) is never made.
bool RunDocument(const Module& module, HostFile* file, DocumentSink& sink, const RunOptions& run,
                 std::string& error, const SessionStarter& start = {},
                 const std::function<bool()>& abandoned = {});

}  // namespace fft::host
