// fftconv: converts IBM DCA Final-Form Text documents through the filter
// module into UTF-8 text, HTML, JSON or the events trace, one file or a
// whole batch (see --help and docs/).
#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "convert/folder_walk.h"
#include "convert/input_copy.h"
#include "convert/loaded.h"
#include "convert/output_plan.h"
#include "convert/parallel_for.h"
#include "convert/pending_file.h"
#include "fftconv/batch.h"
#include "fftconv/cli_options.h"
#include "fftconv/messages.h"
#include "fftconv/module_path.h"
#include "fftconv/signal_cleanup.h"
#include "formats/codepage.h"

namespace {

namespace convert = fft::convert;
using fft::fftconv::kExitFailure;
using fft::fftconv::kExitOk;
using fft::fftconv::kExitUsage;

int UsageError(const std::string& reason) {
    fft::fftconv::PrintUsageError(reason);
    return kExitUsage;
}

int Failure(const std::string& message) {
    fft::fftconv::PrintMessage(message);
    return kExitFailure;
}

// One input as the command line, the file list or a folder gives it.
struct Listed {
    std::string name;
    std::string error;    // not empty: refused with this line, in its place
    bool walked = false;  // found in a folder by -r: a regular file
};

// The start of an over-long line as a message shows it: its first 64
// bytes, not cutting a UTF-8 character, then "...".
std::string StartOf(const std::string& line) {
    size_t size = std::min<size_t>(line.size(), 64);
    while (size > 0 && size < line.size() &&
           (static_cast<unsigned char>(line[size]) & 0xC0) == 0x80)
        --size;
    return line.substr(0, size) + "...";
}

// The paths of a --files-from file: one per line (empty lines skipped, a
// trailing carriage return dropped), or with nullSeparated each ended by a
// NUL byte (empty ones skipped, nothing else changed). A line holding a NUL
// byte is refused rather than cut short at it: such a list is meant for -0.
// A line too long for a path (PATH_MAX bytes or more) is refused naming its
// start; the list is read in pieces, and of one line no more than PATH_MAX
// and one byte is ever held, the rest of a longer one skipped. False only
// when the list itself cannot be read.
bool ReadFileList(const std::string& from, bool nullSeparated, std::vector<Listed>& paths,
                  std::string& error) {
    int fd = STDIN_FILENO;
    if (from != "-") {
        do {
            fd = ::open(from.c_str(), O_RDONLY | O_CLOEXEC);
        } while (fd < 0 && errno == EINTR);
        if (fd < 0) {
            error = "cannot open the file list '" + from + "': " + std::strerror(errno);
            return false;
        }
    }
    const char separator = nullSeparated ? '\0' : '\n';
    constexpr size_t kHeld = PATH_MAX + 1;
    std::string line;
    bool tooLong = false;  // more of the line than kHeld bytes was skipped
    size_t number = 1;
    const auto endLine = [&] {
        if (!nullSeparated && !tooLong && !line.empty() && line.back() == '\r') line.pop_back();
        const std::string where =
            "line " + std::to_string(number) + " of the file list '" + from + "'";
        if (tooLong || line.size() >= PATH_MAX) {
            paths.push_back({{},
                             where + " is too long for a path (PATH_MAX is " +
                                 std::to_string(PATH_MAX) + " bytes): '" + StartOf(line) + "'"});
        } else if (!nullSeparated && line.find('\0') != std::string::npos) {
            paths.push_back({{},
                             where + " holds a NUL byte; -0 reads a list of paths that end "
                                     "with NUL bytes (find -print0)"});
        } else if (!line.empty()) {
            paths.push_back({line, {}});
        }
        line.clear();
        tooLong = false;
        ++number;
    };
    const std::unique_ptr<char[]> buffer(new char[1 << 16]);
    for (;;) {
        const ssize_t n = ::read(fd, buffer.get(), 1 << 16);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            error = "cannot read the file list '" + from + "': " + std::strerror(errno);
            if (fd != STDIN_FILENO) ::close(fd);
            return false;
        }
        if (n == 0) break;
        const char* at = buffer.get();
        const char* const end = at + n;
        while (at < end) {
            const char* found =
                static_cast<const char*>(std::memchr(at, separator, static_cast<size_t>(end - at)));
            const char* const stop = found != nullptr ? found : end;
            const size_t piece = static_cast<size_t>(stop - at);
            const size_t room = kHeld - line.size();
            line.append(at, std::min(piece, room));
            if (piece > room) tooLong = true;
            at = stop;
            if (found != nullptr) {
                endLine();
                ++at;
            }
        }
    }
    if (!line.empty() || tooLong) endLine();
    if (fd != STDIN_FILENO) ::close(fd);
    return true;
}

int Run(const fft::fftconv::CliOptions& o) {
    using namespace fft::fftconv;
    if (o.listCodePages) {
        for (const fft::formats::CodePageName& page : fft::formats::KnownCodePages()) {
            std::printf("%-5u %s\n", page.number, page.iconvName);
        }
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
    }

    // The inputs, in order.
    std::vector<Listed> listed;
    for (const std::string& name : o.inputs) listed.push_back({name, {}});
    if (!o.filesFrom.empty()) {
        std::string error;
        if (o.filesFrom == "-" &&
            std::find(o.inputs.begin(), o.inputs.end(), "-") != o.inputs.end()) {
            return UsageError("standard input cannot be both an input and the file list");
        }
        if (!ReadFileList(o.filesFrom, o.nullSeparated, listed, error)) return Failure(error);
    } else if (listed.empty()) {
        if (::isatty(STDIN_FILENO)) return UsageError("no input: give FILE..., or --files-from");
        listed.push_back({"-", {}});
    }
    if (std::count_if(listed.begin(), listed.end(), [](const Listed& l) { return l.name == "-"; }) >
        1) {
        return UsageError("standard input ('-') can be read only once");
    }

    const std::string output = o.output == "-" ? "" : o.output;
    // A zip package on a terminal is noise and no document.
    if (output.empty() && ::isatty(STDOUT_FILENO) &&
        (o.conversion.format == fft::formats::Format::Docx ||
         o.conversion.format == fft::formats::Format::Odt)) {
        return UsageError(std::string(fft::formats::FormatName(o.conversion.format)) +
                          " output is a zip package, not for a terminal: give -o FILE or "
                          "redirect standard output");
    }
    const bool outputIsFolder = !output.empty() && convert::IsDirectory(output);

    // With -r each folder stands for the files in it, in its place. The
    // output folder itself is not walked when it lies inside one.
    std::vector<Listed> inputs;
    std::vector<std::string> walkedFolders;
    const std::optional<convert::FolderId> outputFolder =
        outputIsFolder ? convert::FolderIdOf(output) : std::nullopt;
    for (Listed& item : listed) {
        if (!o.recursive || !item.error.empty() || item.name == "-" ||
            !convert::IsDirectory(item.name)) {
            inputs.push_back(std::move(item));
            continue;
        }
        walkedFolders.push_back(item.name);
        for (convert::WalkedFile& file : convert::WalkFolder(item.name, o.includes, outputFolder)) {
            inputs.push_back({std::move(file.path), std::move(file.error), file.error.empty()});
        }
    }
    const size_t convertible = static_cast<size_t>(std::count_if(
        inputs.begin(), inputs.end(), [](const Listed& l) { return l.error.empty(); }));

    // A walked folder makes -o a folder however many files it holds.
    const bool toDirectory = !output.empty() && (convertible > 1 || !walkedFolders.empty() ||
                                                 outputIsFolder || output.back() == '/');
    if (toDirectory && !outputIsFolder) {
        struct stat info {};
        if (::stat(output.c_str(), &info) == 0) {
            return UsageError("-o '" + output + "' is not a folder, and several inputs need one");
        }
        // Not there is what a new folder is; anything else (a link loop, a
        // folder on the way that cannot be searched) stops the run here.
        if (errno != ENOENT) {
            return Failure("cannot make the output folder '" + output +
                           "': " + std::strerror(errno));
        }
    }
    if (inputs.empty()) {
        if (!walkedFolders.empty()) {
            std::string folders;
            for (const std::string& folder : walkedFolders) {
                folders += (folders.empty() ? "'" : ", '") + folder + "'";
            }
            std::string globs;
            for (const std::string& glob : o.includes) {
                globs += (globs.empty() ? "'" : " or '") + glob + "'";
            }
            return Failure("no file in " + folders + " matches " + globs);
        }
        return Failure("the file list '" + o.filesFrom + "' names no input");
    }

    std::string error;
    if (convert::LoadedCodePage(o.conversion.codePage, error) == nullptr) return UsageError(error);

    std::string modulePath = o.conversion.module;
    if (modulePath.empty()) {
        const auto found = DefaultModulePath();
        if (!found) {
            return Failure(std::string("cannot find the module next to the program: ") +
                           std::strerror(errno));
        }
        modulePath = *found;
    }
    if (convert::LoadedModule(modulePath, error) == nullptr) return Failure(error);

    // Standard output redirected to a file (`>> in.fft`, `1<> in.fft`) may
    // be one of the inputs, which writing would grow or overwrite while it
    // is read: such an input is refused, by the identity of the file that
    // each conversion opens, so one look at standard output is all it costs.
    std::optional<convert::FileId> standardOutputFile;
    struct stat standardOutput {};
    if (output.empty() && ::fstat(STDOUT_FILENO, &standardOutput) == 0 &&
        S_ISREG(standardOutput.st_mode)) {
        standardOutputFile = convert::FileId{standardOutput.st_dev, standardOutput.st_ino};
    }

    InstallCleanupHandlers();
    // Standard input and FIFOs are read to their end into copies first,
    // since the module seeks; a copy that fails is that input's failure.
    // Each input named is looked at once: a FIFO (following links, as the
    // pipe that process substitution passes as /dev/fd/N) is copied, and a
    // folder is told to the output plan. Where several inputs go to one
    // stream no plan needs them, so each is looked at by the worker that
    // converts it, at its turn, instead of all of them here, one by one.
    const bool lookWhenConverted = !toDirectory && inputs.size() > 1;
    std::vector<std::unique_ptr<convert::InputCopy>> copies;
    std::vector<std::string> paths(inputs.size());
    std::vector<bool> isFolder(inputs.size());
    std::vector<bool> unexamined(inputs.size());
    // The looks themselves run first, on as many threads as the batch has
    // workers: one after the other they were milliseconds in front of a
    // batch of thousands, with every worker waiting.
    const auto looked = [&](const Listed& item) {
        return item.error.empty() && !item.walked && item.name != "-" && !lookWhenConverted;
    };
    // Only the inputs looked at go to the threads: where none is (every
    // input looked at by its worker, or every one walked) none is started.
    std::vector<size_t> toLook;
    for (size_t i = 0; i < inputs.size(); ++i) {
        if (looked(inputs[i])) toLook.push_back(i);
    }
    std::vector<std::optional<struct stat>> found(inputs.size());
    convert::ParallelFor(toLook.size(), o.jobs, [&](size_t k) {
        const size_t i = toLook[k];
        struct stat info {};
        if (::stat(inputs[i].name.c_str(), &info) == 0) found[i] = info;
    });
    for (size_t i = 0; i < inputs.size(); ++i) {
        Listed& item = inputs[i];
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
        auto copy = std::make_unique<convert::InputCopy>();
        // Refused from its start, unless forced, before the rest is copied.
        const std::optional<std::string> recogniseAs =
            o.conversion.force ? std::nullopt : std::optional<std::string>(item.name);
        if (item.name == "-") {
            struct stat in {};
            if (standardOutputFile && ::fstat(STDIN_FILENO, &in) == 0 &&
                in.st_dev == standardOutputFile->device && in.st_ino == standardOutputFile->inode) {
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
        copies.push_back(std::move(copy));
    }

    // Planned outputs, and the refused inputs in their places.
    std::vector<size_t> planned;  // the index in inputs of each planned output
    std::vector<convert::PlannedOutput> plan;
    if (toDirectory) {
        std::vector<std::string> names;
        std::vector<bool> folders;
        for (size_t i = 0; i < inputs.size(); ++i) {
            if (!inputs[i].error.empty()) continue;
            names.push_back(inputs[i].name);
            folders.push_back(isFolder[i]);
        }
        plan = convert::PlanDirectoryOutputs(names, output,
                                             fft::formats::FormatExtension(o.conversion.format),
                                             walkedFolders, folders);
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
            plan.push_back({inputs[i].name, output});
        }
    }
    // No output may destroy an input before it is read: such an input is
    // refused here, before anything is written, and the others go on.
    // Every output is looked at here, before any is created, even in a new
    // folder: the file system then knows each name is free, and the workers'
    // own looks at them do not wait for the folder's lock while other
    // workers create files in it (2,000 outputs into a new folder: 35 ms at
    // -j 8 instead of 55). The looks share the folder's lock, so they run
    // on as many threads as the batch has workers.
    std::vector<std::string> refusals;
    if (!output.empty()) refusals = convert::OutputsThatAreInputs(plan, o.jobs);
    std::vector<std::string> outputs(inputs.size());
    std::vector<bool> skippable(inputs.size(), true);
    for (size_t k = 0; k < planned.size(); ++k) {
        Listed& item = inputs[planned[k]];
        outputs[planned[k]] = plan[k].output;
        skippable[planned[k]] = plan[k].ownName;
        if (!refusals.empty() && !refusals[k].empty()) item.error = refusals[k];
    }
    std::vector<BatchInput> batchInputs;
    for (size_t k = 0, i = 0; i < inputs.size(); ++i) {
        // A repeated input that the plan dropped is not converted twice.
        const bool isPlanned = k < planned.size() && planned[k] == i;
        if (isPlanned) ++k;
        if (!isPlanned && inputs[i].error.empty()) continue;
        const Listed& item = inputs[i];
        batchInputs.push_back(BatchInput{item.name, paths[i], outputs[i], item.error,
                                         paths[i] != item.name, unexamined[i], skippable[i]});
    }

    BatchOptions batch;
    batch.conversion = o.conversion;
    batch.conversion.module = modulePath;
    batch.conversion.streamFile = standardOutputFile;
    batch.jobs = o.jobs;
    batch.progress = !o.quiet && batchInputs.size() > 1 && ::isatty(STDERR_FILENO);
    batch.summary = !o.quiet;

    const BatchResult result = RunBatch(batchInputs, batch);
    return result.failed == 0 ? kExitOk : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        fft::fftconv::CliOptions options;
        if (const auto exitNow = fft::fftconv::ParseCommandLine(argc, argv, options))
            return *exitNow;
        return Run(options);
    } catch (const std::exception& e) {
        return Failure(e.what());
    }
}
