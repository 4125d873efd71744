// Converting many inputs with one loaded module: a pool of worker threads,
// each running one document at a time in a filter instance of its own (see
// convert::Convert), and writing the results whose turn has come in input
// order.
//
// Every input is converted or reported: a failure is one line on standard
// error naming the input and the reason, and never stops the others, but
// for a standard output that takes nothing more (a pipe whose reader has
// gone, a full disk): that ends the batch at once, with its one line. An
// output file appears only once complete (see PendingFile: an unnamed file
// linked into place, where the file system has them, else a temporary name
// renamed there), so a failed or interrupted conversion leaves no partial
// output. Several inputs to standard output appear in input order whatever
// the number of workers: each output is held (see OutputHold) until it is
// complete and its turn comes, and a failed input writes nothing there;
// the workers go on meanwhile, and what the outputs waiting keep in memory
// is bounded (HeldMemory::kLimit, the rest in a temporary file). A
// single input streams straight to standard output. An input that does not
// look like Final-Form Text (see RecogniseFft) is refused with one line
// saying why, unless force is set. An input converted with code page 37
// because the one it names cannot be loaded has one line saying so, in
// its turn.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_options.h"
#include "convert/run_plan.h"

namespace fft::fftconv {

struct BatchOptions {
    // How each input is converted: its format, the module, force,
    // skipExisting (copies of inputs that cannot seek are always
    // converted: a stream has no age) and standard output's file, an input
    // that is that file being refused.
    convert::ConversionOptions conversion;
    unsigned jobs = 1;      // worker threads, at least 1
    bool progress = false;  // draw a progress bar on standard error
    // Print a summary line on standard error at the end, when there were
    // several inputs or one was skipped.
    bool summary = false;
    // Added to the summary line after "; ", which it then prints even for
    // one input (the files a walk left out).
    std::string summaryNote;
};

struct BatchResult {
    size_t converted = 0;
    size_t skipped = 0;  // left out by skipExisting
    size_t failed = 0;
    uint64_t bytes = 0;  // input bytes converted
    double seconds = 0;
};

BatchResult RunBatch(const std::vector<convert::PlannedInput>& inputs, const BatchOptions& options);

}  // namespace fft::fftconv
