// Converting one input, the same way for every front end (fftconv's
// batches, every call of the Python package), so that they refuse,
// recognise, write and commit alike:
//  1. the input is opened (a regular file, or bytes the caller holds) and
//     an output file looked at;
//  2. an output that is the input itself is refused (an output file, or
//     the file the sink given writes to, ConversionOptions::streamFile),
//     and with skipExisting an output file at least as new as the input
//     leaves the input out;
//  3. the start of the input is recognised before any output exists, so a
//     refused input leaves none, and its code page chosen (the one asked
//     for, else the one the document names, else 37);
//  4. the output file is prepared (PendingFile), or the sink given is
//     written;
//  5. the document is run, a file read ahead a block at a time; a failed
//     read, a failed write or a file that changed while being read each
//     fail it;
//  6. the output file is put in place.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>

#include "convert/conversion_options.h"
#include "formats/output/byte_sink.h"
#include "host/fft_recogniser.h"

namespace fft::convert {

// One input: a file, or bytes held by the caller (they must outlive the
// conversion).
struct Input {
    std::string path;  // the file to read; empty: bytes
    std::string_view bytes;
    std::string name;   // as messages and the formats name it
    bool copy = false;  // path is a copy of a stream: it has no age (skipExisting)
    // Whether skipExisting may leave the input out: false where the output
    // file may have been made from another input (a name two inputs
    // contend for).
    bool skippable = true;
};

// Where the output goes: a file, or a sink the caller gives.
struct Output {
    // What a sink stands for, which decides how its failure is told.
    enum class Role {
        StandardOutput,  // "cannot write standard output: ..."
        Held,            // holds the output for later: a failure is the hold's
        Caller,          // the caller's own: "cannot write the output of 'NAME': ..."
    };
    std::string file;                   // with no sink: the output file (an empty name fails)
    formats::ByteSink* sink = nullptr;  // when set, written instead of a file
    Role role = Role::StandardOutput;
};

// What went wrong, so that each front end tells it its own way.
enum class FailureKind {
    None,
    Open,      // the input could not be opened (error: errno; EINVAL: not a regular file)
    Read,      // a read of the input failed (error: errno)
    NotFft,    // refused: the input does not look like Final-Form Text
    CodePage,  // the code page asked for is unknown (never the one a document names)
    Module,    // the module could not be loaded, or its session not started
    Output,    // the output could not be written (error: errno)
    IsInput,   // refused before anything is written: the output is the input itself
    Changed,   // the input changed while being read
};

struct Converted {
    bool ok = false;
    bool skipped = false;  // ok, and left out by skipExisting
    FailureKind failure = FailureKind::None;
    int error = 0;         // the errno the failure carries, if any
    std::string message;   // the failure line, naming the input or output, when not ok
    uint64_t bytes = 0;    // the input's size
    bool stopped = false;  // the document was cut short by the stop flag
    // NotFft: the share of the input's start that is neither EBCDIC text
    // nor controls, which the refusal measured.
    double otherShare = 0;
    // When ok, a line to tell all the same: the input names a code page
    // that cannot be loaded (see CodePageChoice::warning).
    std::string warning;
};

// Converts input as options say into output. Safe to call from many
// threads at once: each call runs its own filter instance. Once *stop
// (when given) is raised, the module reads nothing more of the input and
// the document ends at once (Converted::stopped, ok), its output left
// unfinished: an output file is not made, a sink has what was written so
// far. Never throws for a failure of the input or output: it is the
// result's.
Converted Convert(const Input& input, const Output& output, const ConversionOptions& options,
                  const std::atomic<bool>* stop = nullptr);

// Opens input and recognises its start, as Convert does first; ok, or the
// failure to open or read it.
Converted Recognise(const Input& input, host::Recognition& recognition);

// Convert into the file at output, written complete or not at all and
// never over anything but a regular file.
Converted ConvertToFile(const Input& input, const std::string& output,
                        const ConversionOptions& options);

}  // namespace fft::convert
