// Where each input's output goes when a run writes into a folder, and the
// check that no output of a run is one of its inputs.
//
// Each output is named after its input: the input's path relative to the
// deepest folder that holds every input (folders given as inputs aside),
// with its last extension replaced by the format's ("letters/1987/a.fft"
// -> "<dir>/1987/a.txt" when the other inputs are in letters/ too), so
// inputs of the same name in different folders keep their folders apart.
// Standard input ("-") is named "stdin". The names are then made distinct
// as a whole (see DistinctOutputNames).
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fft::convert {

struct PlannedOutput {
    std::string input;   // as given; "-" for standard input
    std::string output;  // the path of its output
    // Whether the output's name is the input's own (step 1 of
    // DistinctOutputNames) and no other input of the plan could be given it
    // (by step 1 or 2): only then may an existing file of that name be
    // taken as made from this input (ConversionOptions::skipExisting).
    // Where two inputs contend for a name, the file there may have been
    // made from either.
    bool ownName = true;
};

// The output of each input, in input order. An input named again (the same
// path once made absolute and normal, or "-" twice) is planned once: both
// would share an output.
//
// walkedFolders are the folders walked for inputs (WalkFolder): each counts
// for the common folder as a folder that holds an input, so the output
// folder mirrors a walked folder from its top (the folder letters walked
// into the folder out writes letters/1987/a.fft to out/1987/a.txt even when
// 1987/ holds every file).
//
// A pipe that process substitution names /dev/fd/N (or /proc/self/fd/N)
// has no folder that means anything: like standard input it stays out of
// the common folder and is named "fdN".
//
// folderInputs, when given, says for each input whether it is a folder, as
// the caller found already; else each input is looked at here.
std::vector<PlannedOutput> PlanDirectoryOutputs(const std::vector<std::string>& inputs,
                                                const std::string& directory,
                                                std::string_view extension,
                                                const std::vector<std::string>& walkedFolders = {},
                                                const std::vector<bool>& folderInputs = {});

// The output names, relative to the output folder, of inputs given by
// their paths relative to it ("1987/memo.fft"; "stdin" for standard
// input), in the same order; extension is the format's (".txt"). No two
// names are the same, and no name is a folder that another name needs:
//  1. each input's last extension is replaced ("memo.fft" -> "memo.txt");
//  2. inputs that would share a name keep their whole names instead
//     ("memo.fft.txt", "memo.doc.txt");
//  3. a name still shared, or one that another output needs as a folder,
//     is kept by the first input in order that has it, unless it is such a
//     folder, and every other input takes "-2", "-3", ... before the
//     extension: the smallest number whose name no other input's output
//     has ("stdin-2.txt").
// Names are compared with ASCII letters folded to one case, so the outputs
// stay apart on a file system that ignores case too ("A.txt", "a-2.txt").
// The same inputs in the same order always give the same names.
std::vector<std::string> DistinctOutputNames(const std::vector<std::string>& relativeInputs,
                                             std::string_view extension);

// For each input of DistinctOutputNames, given the names it gave: whether
// the name is the input's own and no other input could be given it in any
// plan, by its extension replaced or its whole name kept (see
// PlannedOutput::ownName). Names are compared with ASCII case folded.
std::vector<bool> OwnOutputNames(const std::vector<std::string>& relativeInputs,
                                 const std::vector<std::string>& names, std::string_view extension);

// For each planned output, in plan order: the message that refuses its
// input when the output, followed through its links, is already the regular
// file of one of the plan's inputs (same device and inode; for "-", the file
// standard input reads), since writing it would destroy that input; empty
// otherwise. The outputs, and the inputs where any output exists, are
// looked at on up to jobs threads at once.
std::vector<std::string> OutputsThatAreInputs(const std::vector<PlannedOutput>& plan,
                                              unsigned jobs = 1);

// Whether path names a folder (following links).
bool IsDirectory(const std::string& path);

}  // namespace fft::convert
