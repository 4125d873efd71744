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
// start leaves its output empty.
#pragma once

#include <cstdint>
#include <string>

#include "fftfilter.h"
#include "host/host_file.h"
#include "host/module.h"
#include "host/session.h"
#include "host/sink.h"

namespace fft::host {

class DocumentSink : public Sink {
   public:
    virtual void Started(const Session& /*session*/) {}
    virtual void Opened(int32_t /*result*/, const FileTypeInfo& /*info*/) {}
    virtual void Sectioned(int32_t /*result*/) {}
    virtual void ReadDone(int32_t /*result*/) {}
    virtual void Finished() {}
};

// Runs the document in file through module into sink. Returns false with
// a one-line reason in error when the session cannot be started; the
// sink has then seen nothing. Output errors are the sink's to tell.
bool RunDocument(const Module& module, HostFile* file, DocumentSink& sink, std::string& error);

}  // namespace fft::host
