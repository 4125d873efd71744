// fftconv's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_options.h"

namespace fft::fftconv {

struct CliOptions {
    // The conversion of each input: --to, --codepage, --buffer-kb,
    // --stop-at-breaks, --line-ends, --plain, --with-events, --show-user,
    // --skip-existing, --force, and --module (empty: the module next to
    // fftconv).
    convert::ConversionOptions conversion;
    std::string output;  // empty or "-": standard output
    // Whether -t named the format; else an output file's extension names it
    // (see convert/output_format.h), and text is the default.
    bool formatGiven = false;
    bool listCodePages = false;
    bool listFormats = false;
    bool version = false;  // --version
    unsigned jobs = 1;
    std::string filesFrom;              // empty: none; "-": standard input
    bool nullSeparated = false;         // the --files-from paths end with NUL bytes, not newlines
    bool recursive = false;             // a folder given as an input is walked
    std::vector<std::string> includes;  // with recursive: the file names taken from folders
    bool quiet = false;
    std::vector<std::string> inputs;
};

// Parses argv. Returns an exit status when the program should stop at once
// (help or version printed: 0; bad usage, reported on standard error: 2),
// else nothing with options filled in.
std::optional<int> ParseCommandLine(int argc, char** argv, CliOptions& options);

inline constexpr int kExitOk = 0;
inline constexpr int kExitFailure = 1;
inline constexpr int kExitUsage = 2;

}  // namespace fft::fftconv
