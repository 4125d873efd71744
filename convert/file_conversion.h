// Converting one input file, the same way for every front end (fftconv's
// batches and the Python package's output files), so that they refuse,
// recognise, write and commit alike:
//  1. the input is opened (a regular file) and its output looked at;
//  2. an output that is the input itself is refused (an output file, or the
//     file the stream given writes to), and with skipExisting
//     an output at least as new as the input leaves the input out;
//  3. the start of the input is recognised before any output exists, so a
//     refused input leaves none;
//  4. the output file is prepared (PendingFile), or the stream given is
//     written;
//  5. the document is run; a failed read, a failed write or an input that
//     changed while being read each fail it;
//  6. the output file is put in place.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "fftfilter.h"
#include "formats/byte_sink.h"
#include "formats/document_writer.h"
#include "formats/formats.h"
#include "host/document_run.h"

namespace fft::convert {

// A file by its identity.
struct FileId {
    uint64_t device = 0;
    uint64_t inode = 0;
};

// How every input of a run is converted.
struct FileConversion {
    formats::Format format = formats::Format::Text;
    // The writer's options; name, fileSize and the recognition's findings
    // are set for each input. Not owned.
    const formats::WriterOptions* writer = nullptr;
    bool force = false;  // convert inputs that do not look like Final-Form Text
    // Leave out an input whose output is a regular file (through links) at
    // least as new as the input.
    bool skipExisting = false;
    // How the refusal of an input that does not look like Final-Form Text
    // names the way to force it.
    std::string_view forceFlag = "--force";
    // The regular file that the streams given write to (standard output
    // redirected to a file): an input that is that file is refused before
    // anything is written, since the output would grow or overwrite it
    // while it is read.
    std::optional<FileId> streamFile;
    // Runs the document in file, the input name, through the module into
    // sink; false with the whole failure line (naming the input) in error.
    std::function<bool(HostFile* file, host::DocumentSink& sink, const std::string& name,
                       std::string& error)>
        run;
};

// One input and where its output goes.
struct FileToConvert {
    const std::string& name;    // as messages name it
    const std::string& path;    // the file to read
    const std::string& output;  // the output file; empty with a stream: that stream
    bool copy = false;          // path is a copy of a stream: it has no age
    // When output is empty: the sink written, and whether it holds the
    // output for later (a failure then is the hold's, not the stream's).
    formats::ByteSink* stream = nullptr;
    bool held = false;
    // Whether skipExisting may leave the input out: false where the output
    // file may have been made from another input (a name two inputs
    // contend for).
    bool skippable = true;
};

struct FileConverted {
    bool ok = false;
    bool skipped = false;  // ok, and left out by skipExisting
    std::string error;     // the failure line, when not ok
    uint64_t bytes = 0;    // the input's size
};

FileConverted ConvertFile(const FileConversion& how, const FileToConvert& input);

}  // namespace fft::convert
