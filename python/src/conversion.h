// The conversions of the library (convert/) as the Python package calls
// them: into a string, a sink or an output file, with each failure thrown
// as the kind of Python exception it raises.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "convert/conversion.h"
#include "convert/conversion_options.h"
#include "formats/formats.h"
#include "formats/layer/line_ends.h"
#include "formats/output/byte_sink.h"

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
    double share = 0;     // NotFft: the share of the start that is not Final-Form Text
};

// The reason a failure's message gives without the file it names
// ("cannot open 'a.fft': Permission denied" gives "Permission denied"):
// what an OSError shows beside its file name. The whole message when it
// names the file some other way.
std::string ReasonOf(const Failure& failure);

// The options every call of the package starts from: the library's, with
// the package's way of forcing a conversion that the recognition refuses.
convert::ConversionOptions PackageOptions();

// The format named (fftconv's names); throws Failure (Argument) when unknown.
formats::Format FormatNamed(const std::string& name);
// The line-end mode named; throws Failure (Argument) when unknown.
formats::LineEnds LineEndsNamed(const std::string& name);
// The paper named (letter or a4: pdf's); throws Failure (Argument) when unknown.
formats::Paper PaperNamed(const std::string& name);

// The failure of a conversion as the package raises it.
Failure FailureOf(const convert::Converted& converted, const std::string& name);

// convert::Convert into sink; throws its failure, else returns its warning
// line (empty when none). *stopped (when given) tells whether *stop cut the
// document short.
std::string Convert(const convert::ConversionOptions& options, const convert::Input& input,
                    formats::ByteSink& sink, const std::atomic<bool>* stop = nullptr,
                    bool* stopped = nullptr);

// Converts input into the file at output as fftconv -o does: refused when
// the folder it goes into is not there (no folder is made) or when it is
// the input itself; written complete or not at all, never over anything
// but a regular file (convert::ConvertToFile). Throws the failure (one of
// the output naming output), else returns the warning line. A document
// *stop cut short puts no file in place.
std::string ConvertToPath(const convert::ConversionOptions& options, const convert::Input& input,
                          const std::string& output, const std::atomic<bool>* stop = nullptr);

// Converts input into a string (its warning, if any, left out).
std::string ConvertToString(const convert::ConversionOptions& options, const convert::Input& input);

// The input's size in bytes: its bytes', or its file's when it is a regular
// file (0 when it cannot be told).
uint64_t InputSize(const convert::Input& input);

// The room worth making up front for the output of an input of inputSize
// bytes: about that size for the text format (which writes about a byte per
// input byte), else 0.
size_t ExpectedOutputSize(const convert::ConversionOptions& options, uint64_t inputSize);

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
