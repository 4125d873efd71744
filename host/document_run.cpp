/*
 * Drives one session from open to last read, handing each result to the sink before the next step;
 * the sink's break answer and abandon test are set before the session starts.
 */
#include "host/document_run.h"

#include <memory>

namespace fft::host {

bool RunDocument(const Module& module, HostFile* file, DocumentSink& sink, const RunOptions& run,
                 std::string& error, const SessionStarter& start,
                 const std::function<bool()>& abandoned) {
    sink.AnswerBreaks(run);
    sink.AbandonWhen(abandoned);
    const std::unique_ptr<Session> session =
        start ? start(module, file, sink, error) : Session::Start(module, file, sink, error);
    if (!session) return false;
    sink.Started(*session);
    FileTypeInfo info{};
    const int32_t opened = session->Open(info);
    sink.Opened(opened, info);
    sink.Sectioned(session->Section());
    for (;;) {
        const int32_t result = session->Read();
        sink.ReadDone(result);
        // A negative result ends the loop as a positive one does, and the function still returns
        // true.
        if (result != 0) break;
    }
    if (!sink.Abandoned()) sink.Finished();
    return true;
}

}  // namespace fft::host
