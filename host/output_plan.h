// Where each input's output goes when fftconv writes into a directory.
//
// Each output is named after its input: the input's path relative to the
// deepest folder that holds every input (folders given as inputs aside),
// with its last extension replaced
// by the format's ("letters/1987/a.fft" -> "<dir>/1987/a.txt" when the
// other inputs are in letters/ too). Inputs of the same name in different
// folders thus keep their folders apart. Two inputs that would still share
// an output ("a.fft" and "a.doc") keep their whole names instead
// ("a.fft.txt", "a.doc.txt"). Standard input ("-") is named "stdin".
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fft::host {

// path made absolute against cwd and normal ("a/./b/../c" -> "<cwd>/a/c").
std::string AbsoluteNormal(const std::string& path, const std::string& cwd);
// The current folder ("/" when it cannot be told).
std::string CurrentFolder();

// The output path for each input, in input order. Inputs must be distinct
// paths (the caller drops repeats).
std::vector<std::string> PlanDirectoryOutputs(const std::vector<std::string>& inputs,
                                              const std::string& directory,
                                              std::string_view extension);

}  // namespace fft::host
