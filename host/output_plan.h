// Where each input's output goes when fftconv writes into a directory.
//
// Each output is named after its input: the input's path relative to the
// deepest folder that holds every input (folders given as inputs aside),
// with its last extension replaced by the format's ("letters/1987/a.fft" -> "<dir>/1987/a.txt" when
// the other inputs are in letters/ too). Inputs of the same name in different folders thus keep
// their folders apart. Two inputs that would still share an output ("a.fft" and "a.doc") keep their
// whole names instead
// ("a.fft.txt", "a.doc.txt"). Standard input ("-") is named "stdin".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fft::host {

struct PlannedOutput {
    std::string input;   // as given
    std::string output;  // the path of its output
};

// The output of each input, in input order. An input named again (the same
// path once made absolute and normal, or "-" twice) is planned once: both
// would share an output.
std::vector<PlannedOutput> PlanDirectoryOutputs(const std::vector<std::string>& inputs,
                                                const std::string& directory,
                                                std::string_view extension);

// Whether path names a folder (following links).
bool IsDirectory(const std::string& path);

}  // namespace fft::host
