// One output format: a Sink that turns the module's calls for one document
// into output (bytes on an OutputStream, or event lines), and RunDocument, which drives a document
// through the module into such a writer in the host's order.
//
// A writer sees, in this order:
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

#include "codepage.h"
#include "fftfilter.h"
#include "line_ends.h"
#include "module.h"
#include "output_stream.h"
#include "session.h"

namespace fft::host {

// What every format may need to know about the conversion at hand.
struct WriterOptions {
    const CodePage* codePage = nullptr;  // decodes DocumentCharSet text bytes
    std::string name;                    // the input as the user named it ("-": stdin)
    uint64_t fileSize = 0;               // bytes in the input
    bool stopAtBreaks = false;           // answer 1 at every paragraph break
    bool showUser = false;               // events: user words on every call line
    bool withEvents = false;             // json: add the list of events
    bool looksLikeFft = true;            // the input's recognition (see fft_recogniser.h)
    double nonFftShare = 0;              // its share of bytes neither text nor controls
    LineEnds lineEnds = LineEnds::Join;  // text, json, html: what a line end writes
    bool plain = false;                  // text, json, html: ASCII for U+2011, U+00A0, U+2007
};

class DocumentWriter : public Sink {
   public:
    explicit DocumentWriter(const WriterOptions& options) : options_(options) {}

    virtual void Started(const Session& /*session*/) {}
    virtual void Opened(int32_t /*result*/, const FileTypeInfo& /*info*/) {}
    virtual void Sectioned(int32_t /*result*/) {}
    virtual void ReadDone(int32_t /*result*/) {}
    virtual void Finished() {}

    // Answers the module as the options say and hands the break on to
    // Break; formats override Break, not this.
    int32_t EmitBreak(uint32_t kind, uint32_t zero) final {
        const int32_t answer = options_.stopAtBreaks && kind == FFT_BREAK_PARAGRAPH ? 1 : 0;
        Break(kind, zero, answer);
        return answer;
    }
    virtual void Break(uint32_t /*kind*/, uint32_t /*zero*/, int32_t /*answer*/) {}

   protected:
    const WriterOptions options_;  // a copy: the caller's may be a temporary
};

// Runs the document in file through module into writer. Returns false with
// a one-line reason in error when the session cannot be started; the
// writer has then written nothing. Output errors are the stream's to tell.
bool RunDocument(const Module& module, HostFile* file, DocumentWriter& writer, std::string& error);

}  // namespace fft::host
