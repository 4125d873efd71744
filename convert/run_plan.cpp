#include "convert/run_plan.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#include "convert/folder_walk.h"
#include "convert/output_plan.h"
#include "convert/parallel_for.h"

namespace fft::convert {

std::optional<PlanFailure> ListRunInputs(std::vector<ListedInput> listed, const std::string& output,
                                         bool recursive, const std::vector<std::string>& includes,
                                         RunInputs& run) {
    run = RunInputs{};
    run.output = output;
    const bool outputIsFolder = !output.empty() && IsDirectory(output);

    // Each folder walked stands for the files in it, in its place. The
    // output folder itself is not walked when it lies inside one.
    const std::optional<FolderId> outputFolder = outputIsFolder ? FolderIdOf(output) : std::nullopt;
    for (ListedInput& item : listed) {
        if (!recursive || !item.error.empty() || item.name == "-" || !IsDirectory(item.name)) {
            run.inputs.push_back(std::move(item));
            continue;
        }
        run.walkedFolders.push_back(item.name);
        for (WalkedFile& file : WalkFolder(item.name, includes, outputFolder, &run.leftOut)) {
            run.inputs.push_back({std::move(file.path), std::move(file.error), file.error.empty()});
        }
    }
    const size_t convertible =
        static_cast<size_t>(std::count_if(run.inputs.begin(), run.inputs.end(),
                                          [](const ListedInput& l) { return l.error.empty(); }));

    // A walked folder makes the output a folder however many files it holds.
    run.toFolder = !output.empty() && (convertible > 1 || !run.walkedFolders.empty() ||
                                       outputIsFolder || output.back() == '/');
    if (run.toFolder && !outputIsFolder) {
        struct stat info {};
        if (::stat(output.c_str(), &info) == 0) {
            return PlanFailure{true,
                               "'" + output + "' is not a folder, and several inputs need one"};
        }
        // Not there is what a new folder is; anything else (a link loop, a
        // folder on the way that cannot be searched) stops the run here.
        if (errno != ENOENT) {
            return PlanFailure{
                false, "cannot make the output folder '" + output + "': " + std::strerror(errno)};
        }
    }
    if (!run.toFolder && !output.empty()) {
        std::string failure;
        if (OutputFolderError(output, failure) != 0) return PlanFailure{false, failure};
    }
    if (run.inputs.empty() && !run.walkedFolders.empty()) {
        std::string folders;
        for (const std::string& folder : run.walkedFolders) {
            folders += (folders.empty() ? "'" : ", '") + folder + "'";
        }
        std::string globs;
        for (const std::string& glob : includes) {
            globs += (globs.empty() ? "'" : " or '") + glob + "'";
        }
        return PlanFailure{false, "no file in " + folders + " matches " + globs};
    }
    return std::nullopt;
}

int OutputFolderError(const std::string& output, std::string& message) {
    const size_t slash = output.rfind('/');
    const std::string folder = slash == std::string::npos ? "."
                               : slash == 0               ? "/"
                                                          : output.substr(0, slash);
    struct stat info {};
    if (::stat(folder.c_str(), &info) == 0) return 0;
    const int error = errno;
    message = "cannot write '" + output + "': " + std::strerror(error);
    return error;
}

RunPlan PlanRun(RunInputs run, const ConversionOptions& conversion, unsigned jobs) {
    std::vector<ListedInput>& inputs = run.inputs;
    RunPlan result;
    // Standard input and FIFOs are read to their end into copies first,
    // since the module seeks; a copy that fails is that input's failure.
    // Each input named is looked at once: a FIFO (following links, as the
    // pipe that process substitution passes as /dev/fd/N) is copied, and a
    // folder is told to the output plan. Where several inputs go to one
    // stream no plan needs them, so each is looked at by the worker that
    // converts it, at its turn, instead of all of them here, one by one.
    const bool lookWhenConverted = !run.toFolder && inputs.size() > 1;
    std::vector<std::string> paths(inputs.size());
    std::vector<bool> isFolder(inputs.size());
    std::vector<bool> unexamined(inputs.size());
    // The looks themselves run first, on as many threads as the run has
    // workers: one after the other they would keep every worker waiting
    // in front of a run of thousands.
    const auto looked = [&](const ListedInput& item) {
        return item.error.empty() && !item.walked && item.name != "-" && !lookWhenConverted;
    };
    // Only the inputs looked at go to the threads: where none is (every
    // input looked at by its worker, or every one walked) none is started.
    std::vector<size_t> toLook;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (looked(inputs[i])) toLook.push_back(i);
    }
    std::vector<std::optional<struct stat>> found(inputs.size());
    ParallelFor(toLook.size(), jobs, [&](size_t k) {
        const size_t i = toLook[k];
        struct stat info {};
        if (::stat(inputs[i].name.c_str(), &info) == 0) found[i] = info;
    });
    for (size_t i = 0; i < inputs.size(); ++i) {
        ListedInput& item = inputs[i];
        paths[i] = item.name;
        if (!item.error.empty() || item.walked) continue;
        if (lookWhenConverted && item.name != "-") {
            unexamined[i] = true;
            continue;
        }
        isFolder[i] = found[i] && S_ISDIR(found[i]->st_mode);
        const bool fifo = found[i] && S_ISFIFO(found[i]->st_mode);
        if (item.name != "-" && !fifo) continue;
        bool copied = true;
        auto copy = std::make_unique<InputCopy>();
        // Refused from its start, unless forced, before the rest is copied.
        const std::optional<std::string> recogniseAs =
            conversion.force ? std::nullopt : std::optional<std::string>(item.name);
        if (item.name == "-") {
            struct stat in {};
            const std::optional<FileId>& streamFile = conversion.streamFile;
            if (streamFile && ::fstat(STDIN_FILENO, &in) == 0 && in.st_dev == streamFile->device &&
                in.st_ino == streamFile->inode) {
                item.error =
                    "cannot convert standard input: standard output is the same file as standard "
                    "input";
                continue;
            }
            copied = copy->Make(STDIN_FILENO, "standard input", "stdin", item.error, recogniseAs);
        } else {
            copied = copy->MakeOf(item.name, "'" + item.name + "'", item.error, recogniseAs);
        }
        if (!copied) continue;
        paths[i] = copy->path();
        result.copies.push_back(std::move(copy));
    }

    // Planned outputs, and the refused inputs in their places.
    std::vector<size_t> planned;  // the index in inputs of each planned output
    std::vector<PlannedOutput> plan;
    if (run.toFolder) {
        std::vector<std::string> names;
        std::vector<bool> folders;
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (!inputs[i].error.empty()) continue;
            names.push_back(inputs[i].name);
            folders.push_back(isFolder[i]);
        }
        plan = PlanDirectoryOutputs(names, run.output, formats::FormatExtension(conversion.format),
                                    run.walkedFolders, folders);
        // The plan keeps the inputs' order and drops repeated ones.
        for (size_t i = 0; i < inputs.size() && planned.size() < plan.size(); ++i) {
            if (inputs[i].error.empty() && plan[planned.size()].input == inputs[i].name) {
                planned.push_back(i);
            }
        }
    } else {
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (!inputs[i].error.empty()) continue;
            planned.push_back(i);
            plan.push_back({inputs[i].name, run.output});
        }
    }
    // No output may destroy an input before it is read: such an input is
    // refused here, before anything is written, and the others go on.
    // Every output is looked at here, before any is created, even in a new
    // folder: the file system then knows each name is free, and the
    // workers' own looks at them do not wait for the folder's lock while
    // other workers create files in it (bench/README.md has the
    // measurement). The looks share the folder's lock, so they run on as
    // many threads as the run has workers.
    std::vector<std::string> refusals;
    if (!run.output.empty()) refusals = OutputsThatAreInputs(plan, jobs);
    std::vector<std::string> outputs(inputs.size());
    std::vector<bool> skippable(inputs.size(), true);
    for (size_t k = 0; k < planned.size(); ++k) {
        ListedInput& item = inputs[planned[k]];
        outputs[planned[k]] = plan[k].output;
        skippable[planned[k]] = plan[k].ownName;
        if (!refusals.empty() && !refusals[k].empty()) item.error = refusals[k];
    }
    for (size_t k = 0, i = 0; i < inputs.size(); ++i) {
        // A repeated input that the plan dropped is not converted twice.
        const bool isPlanned = k < planned.size() && planned[k] == i;
        if (isPlanned) ++k;
        if (!isPlanned && inputs[i].error.empty()) continue;
        ListedInput& item = inputs[i];
        result.inputs.push_back(PlannedInput{item.name, paths[i], std::move(outputs[i]),
                                             std::move(item.error), paths[i] != item.name,
                                             unexamined[i], skippable[i]});
    }
    return result;
}

}  // namespace fft::convert
