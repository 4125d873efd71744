/*
 * Takes one document through a session, reporting each step to the writer that also receives the
 * module's calls.
 */
#include "document_writer.h"

#include <memory>

namespace fft::host {

bool RunDocument(const Module& module, HostFile* file, DocumentWriter& writer, std::string& error) {
    const std::unique_ptr<Session> session = Session::Start(module, file, writer, error);
    if (!session) return false;
    writer.Started(*session);
    FileTypeInfo info{};
    const int32_t opened = session->Open(info);
    writer.Opened(opened, info);
    writer.Sectioned(session->Section());
    for (;;) {
        const int32_t result = session->Read();
        // Reported before the test, so the writer also gets the nonzero result that ends the loop.
        writer.ReadDone(result);
        if (result != 0) break;
    }
    writer.Finished();
    return true;
}

}  // namespace fft::host
