// One document converted for the Python package: from a file (read through
// the host file, never into memory) or from bytes, in any output format,
// into a string, an output file (written as fftconv -o writes it), or a
// stream of chunks handed to another thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/byte_sink.h"
#include "formats/formats.h"
#include "formats/line_ends.h"

namespace fft::python {

// What the caller did wrong or what went wrong, so that the binding raises
// the matching Python exception.
enum class FailureKind {
    FileNotFound,  // FileNotFoundError
    Permission,    // PermissionError
    IsDirectory,   // IsADirectoryError
    File,          // OSError: the file could not be read or written
    NotFft,        // fftfilter.NotFFTError
    Argument,      // ValueError
    Module,        // RuntimeError: the module could not be loaded or started
};

struct Failure {
    FailureKind kind;
    int error;            // errno for the file kinds, else 0
    std::string message;  // one line naming the file and the reason
    std::string file;     // the input or output concerned
};

struct Request {
    std::string module;  // the path of libfftfilter.so
    formats::Format format = formats::Format::Text;
    uint32_t codePage = 37;
    formats::LineEnds lineEnds = formats::LineEnds::Space;
    bool plain = false;
    bool force = false;
    bool withEvents = false;  // json: add the list of events
    bool stopAtBreaks = false;
};

// Where the input comes from: a path, or bytes held by the caller (they
// must outlive the conversion). name is how messages and the json format
// name it.
struct Source {
    std::string path;  // empty: bytes
    std::string_view bytes;
    std::string name;
};

// The format named (fftconv's names); throws Failure (Argument) when unknown.
formats::Format FormatNamed(const std::string& name);
// The line-end mode named; throws Failure (Argument) when unknown.
formats::LineEnds LineEndsNamed(const std::string& name);

// Converts source into sink. Throws Failure. Safe to call from many threads
// at once: each call runs its own filter instance. Once *stop (when given)
// is raised, the module reads nothing more of the input and the document
// ends at once; *stopped then tells whether it was cut short.
void Convert(const Request& request, const Source& source, formats::ByteSink& sink,
             const std::atomic<bool>* stop = nullptr, bool* stopped = nullptr);

// Converts source into a string.
std::string ConvertToString(const Request& request, const Source& source);

// The input's size in bytes: its bytes', or its file's when it is a regular
// file (0 when it cannot be told).
uint64_t InputSize(const Source& source);

// The room worth making up front for the output of an input of inputSize
// bytes: about that size for the text format (which writes about a byte per
// input byte), else 0.
size_t ExpectedOutputSize(const Request& request, uint64_t inputSize);

// What converting one input into an output file came to.
struct FileOutcome {
    bool ok = false;
    bool skipped = false;  // ok, and left out by skipExisting
    std::string error;     // the reason, one line, when not ok
    uint64_t bytes = 0;    // the input's size
};

// Converts the file at input into output, written complete or not at all
// and never over anything but a regular file (as fftconv -o DIR writes).
// skipExisting: leave the input out when output is a regular file at least
// as new as it (as fftconv --skip-existing). Never throws a Failure: a
// failure is the outcome's.
FileOutcome ConvertToFile(const Request& request, const std::string& input,
                          const std::string& output, bool skipExisting = false);

// Whether the bytes look like Final-Form Text, and the share of the first
// 64 KiB that is neither EBCDIC text nor controls.
struct Looks {
    bool fft;
    double share;
};
Looks LooksLikeFft(std::string_view bytes);
// The same for the start of the file at path; throws Failure.
Looks LooksLikeFftFile(const std::string& path);

// The code page numbers fftconv is tested with.
std::vector<uint32_t> CodePageNumbers();

}  // namespace fft::python
