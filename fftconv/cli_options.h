// fftconv's command line.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "formats/formats.h"
#include "formats/line_ends.h"

namespace fft::fftconv {

struct CliOptions {
    formats::Format format = formats::Format::Text;
    std::string output;      // empty or "-": standard output
    uint32_t codePage = 37;  // decimal on the command line: 037 is 37
    bool listCodePages = false;
    std::optional<uint32_t> bufferKb;
    bool stopAtBreaks = false;
    formats::LineEnds lineEnds = formats::LineEnds::Space;
    bool plain = false;
    bool withEvents = false;
    bool showUser = false;
    std::string module;  // empty: the module next to fftconv
    unsigned jobs = 1;
    std::string filesFrom;              // empty: none; "-": standard input
    bool nullSeparated = false;         // the --files-from paths end with NUL bytes, not newlines
    bool recursive = false;             // a folder given as an input is walked
    std::vector<std::string> includes;  // with recursive: the file names taken from folders
    bool skipExisting = false;  // no conversion when the output is at least as new as the input
    bool quiet = false;
    bool force = false;  // convert inputs that do not look like Final-Form Text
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
