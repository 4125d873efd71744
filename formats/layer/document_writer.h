// One output format: a document sink (host/document_run.h) that turns the
// module's calls for one document into output, bytes on an OutputStream
// or event lines, given the options of the conversion at hand.
#pragma once

#include <cstdint>
#include <string>

#include "fftfilter.h"
#include "formats/encoding/codepage.h"
#include "formats/layer/line_ends.h"
#include "formats/output/output_stream.h"
#include "host/document_run.h"

namespace fft::formats {

// The paper a printed format (pdf) lays its pages on.
enum class Paper { Letter, A4 };

// What every format may need to know about the conversion at hand.
struct WriterOptions {
    const CodePage* codePage = nullptr;  // decodes DocumentCharSet text bytes
    // json: where codePage came from (the document, the caller, neither).
    CodePageSource codePageSource = CodePageSource::Default;
    std::string name;                    // the input as the user named it ("-": stdin)
    uint64_t fileSize = 0;               // bytes in the input
    bool showUser = false;               // events: user words on every call line
    bool withEvents = false;             // json: add the list of events
    bool looksLikeFft = true;            // the input's recognition (see host/fft_recogniser.h)
    double nonFftShare = 0;              // its share of bytes neither text nor controls
    LineEnds lineEnds = LineEnds::Join;  // text, json, html: what a line end writes
    bool plain = false;                  // a space for U+00A0 and U+2007
    Paper paper = Paper::Letter;         // pdf
};

class DocumentWriter : public host::DocumentSink {
   public:
    explicit DocumentWriter(const WriterOptions& options) : options_(options) {}

   protected:
    const WriterOptions options_;  // a copy: the caller's may be a temporary
};

}  // namespace fft::formats
