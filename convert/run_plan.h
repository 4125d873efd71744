// Planning a run of many inputs, before any is converted: which inputs
// there are, what each is, which must be copied first, where each output
// goes and which would destroy an input.
//
//  1. ListRunInputs: each folder given stands, when walked, for the files
//     in it (see WalkFolder), in its place; whether the outputs go into a
//     folder follows (several inputs, a walked folder, or an output that
//     is one or ends in '/').
//  2. PlanRun: each input named is looked at once (on several threads): a
//     folder is told to the output plan, and standard input and FIFOs are
//     read into copies (InputCopy), since the module seeks; then each
//     output is named (PlanDirectoryOutputs), and an input whose output is
//     already one of the inputs is refused in its place
//     (OutputsThatAreInputs), before anything is written.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/conversion_options.h"
#include "convert/folder_walk.h"
#include "convert/input_copy.h"

namespace fft::convert {

// One input as a list of them gives it: a command line, a file list, a
// folder walked.
struct ListedInput {
    std::string name;
    std::string error;    // not empty: refused with this line, in its place
    bool walked = false;  // found in a folder walked: a regular file
};

// The inputs of a run, the folders given walked.
struct RunInputs {
    std::vector<ListedInput> inputs;
    std::vector<std::string> walkedFolders;  // the folders whose files are inputs
    std::string output;                      // the output file or folder; empty: a stream
    bool toFolder = false;                   // each input's output goes into the folder output
    WalkLeftOut leftOut;                     // the files walked that match no include
};

// Why a run cannot go on: a request that cannot be met as given (usage:
// the output named is not the folder the inputs need), or a failure of the
// system.
struct PlanFailure {
    bool usage = false;
    std::string message;
};

// Walks each folder of listed, with recursive, for the files whose names
// match one of includes (the output folder left out), and decides whether
// output (empty: a stream) is a folder. Fails when several inputs need
// output to be a folder and it is something else, or cannot be looked at,
// when one output file's folder is not there (only a folder of outputs is
// made), and when folders were walked but no file in them matches.
std::optional<PlanFailure> ListRunInputs(std::vector<ListedInput> listed, const std::string& output,
                                         bool recursive, const std::vector<std::string>& includes,
                                         RunInputs& inputs);

// One output file goes into a folder that is there: a folder missing is
// most often a name mistyped, which making it would hide (as cp and other
// converters refuse it too). The errno of looking at the folder of output
// (0: it is there), with the failure line naming output in message.
int OutputFolderError(const std::string& output, std::string& message);

// One input of a run as it is to be converted.
struct PlannedInput {
    std::string name;     // as the user gave it; "-" for standard input
    std::string path;     // the file to read (for "-", a copy of standard input)
    std::string output;   // the output file; empty: the stream
    std::string refusal;  // when set, the input is not converted: its failure line
    bool copy = false;    // path is a copy of an input that cannot seek
    // Not looked at before the run: when its turn comes, a FIFO (through
    // links) is copied first and the copy converted.
    bool unexamined = false;
    // With skipExisting: whether an existing output may be taken as made
    // from this input (see PlannedOutput::ownName).
    bool skippable = true;
};

struct RunPlan {
    std::vector<PlannedInput> inputs;
    std::vector<std::unique_ptr<InputCopy>>
        copies;  // what the inputs' paths read, kept for the run
};

// Plans the run of inputs as conversion asks (its format names the
// outputs; force copies a stream whole, unrecognised; streamFile refuses
// standard input when it is that file), looking at up to jobs files at
// once. A repeated input that the output plan drops is not planned twice.
RunPlan PlanRun(RunInputs inputs, const ConversionOptions& conversion, unsigned jobs);

}  // namespace fft::convert
