// fftconv: converts IBM DCA Final-Form Text documents through the filter
// module into UTF-8 text, HTML, JSON or the events trace, one file or a
// whole batch (see --help and docs/).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>
#include <vector>

#include "batch.h"
#include "cli_options.h"
#include "codepage.h"
#include "fftut.h"
#include "messages.h"
#include "module.h"
#include "module_path.h"
#include "output_plan.h"
#include "pending_file.h"

namespace {

using fft::host::kExitFailure;
using fft::host::kExitOk;
using fft::host::kExitUsage;

int UsageError(const std::string& reason) {
    fft::host::PrintUsageError(reason);
    return kExitUsage;
}

int Failure(const std::string& message) {
    fft::host::PrintMessage(message);
    return kExitFailure;
}

// Standard input copied to a temporary file, since the module seeks. The
// copy is unnamed where the file system allows it (so it vanishes with the
// process, however that ends) and is read through /proc/self/fd; otherwise
// it is a named file removed when this goes or on a signal.
class StdinCopy {
   public:
    ~StdinCopy() {
        fft::host::UnwatchTemporary(watch_);
        if (!named_.empty()) ::unlink(named_.c_str());
        if (fd_ >= 0) ::close(fd_);
    }
    bool Make(std::string& error) {
        const char* dir = std::getenv("TMPDIR");
        const std::string folder = dir != nullptr && *dir != '\0' ? dir : "/tmp";
        fd_ = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
        if (fd_ >= 0) {
            path_ = "/proc/self/fd/" + std::to_string(fd_);
        } else {
            std::string pattern = folder + "/fftconv-stdin.XXXXXX";
            fd_ = ::mkstemp(pattern.data());
            if (fd_ < 0) {
                error = "cannot create a temporary file for standard input in '" + folder +
                        "': " + std::string(std::strerror(errno));
                return false;
            }
            path_ = named_ = pattern;
            watch_ = fft::host::WatchTemporary(named_.c_str());
        }
        char buffer[1 << 16];
        for (;;) {
            const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
            if (n == 0) break;
            if (n < 0) {
                if (errno == EINTR) continue;
                error = "cannot read standard input: " + std::string(std::strerror(errno));
                return false;
            }
            for (ssize_t done = 0; done < n;) {
                const ssize_t w = ::write(fd_, buffer + done, static_cast<size_t>(n - done));
                if (w < 0) {
                    if (errno == EINTR) continue;
                    error = "cannot copy standard input to a temporary file in '" + folder +
                            "': " + std::string(std::strerror(errno));
                    return false;
                }
                done += w;
            }
        }
        return true;
    }
    // The path the copy is read through.
    const std::string& path() const { return path_; }

   private:
    int fd_ = -1;
    std::string path_;
    std::string named_;  // the copy's name, when it has one
    int watch_ = -1;
};

// The paths listed in a --files-from file, one per line; empty lines are
// skipped and a trailing carriage return is dropped.
bool ReadFileList(const std::string& from, std::vector<std::string>& paths, std::string& error) {
    std::ifstream file;
    std::istream* in = &std::cin;
    if (from != "-") {
        file.open(from);
        if (!file) {
            error = "cannot open the file list '" + from + "': " + std::strerror(errno);
            return false;
        }
        in = &file;
    }
    std::string line;
    while (std::getline(*in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (!line.empty()) paths.push_back(line);
    }
    if (in->bad()) {
        error = "cannot read the file list '" + from + "'";
        return false;
    }
    return true;
}

int Run(const fft::host::CliOptions& o) {
    using namespace fft::host;
    if (o.listCodePages) {
        for (const CodePageName& page : KnownCodePages()) {
            std::printf("%-5u %s\n", page.number, page.iconvName);
        }
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
    }

    // The inputs, in order.
    std::vector<std::string> names = o.inputs;
    if (!o.filesFrom.empty()) {
        std::string error;
        if (o.filesFrom == "-" && std::find(names.begin(), names.end(), "-") != names.end()) {
            return UsageError("standard input cannot be both an input and the file list");
        }
        if (!ReadFileList(o.filesFrom, names, error)) return Failure(error);
    } else if (names.empty()) {
        if (::isatty(STDIN_FILENO)) return UsageError("no input: give FILE..., or --files-from");
        names.push_back("-");
    }
    if (std::count(names.begin(), names.end(), "-") > 1) {
        return UsageError("standard input ('-') can be read only once");
    }

    const std::string output = o.output == "-" ? "" : o.output;
    const bool outputIsFolder = !output.empty() && IsDirectory(output);
    const bool toDirectory =
        !output.empty() && (names.size() > 1 || outputIsFolder || output.back() == '/');
    if (toDirectory && !outputIsFolder && std::filesystem::exists(output)) {
        return UsageError("-o '" + output + "' is not a folder, and several inputs need one");
    }
    if (names.empty()) return Failure("the file list '" + o.filesFrom + "' names no input");

    std::string error;
    const std::optional<CodePage> codePage = CodePage::Load(o.codePage, error);
    if (!codePage) return UsageError(error);

    std::string modulePath = o.module;
    if (modulePath.empty()) {
        const auto found = DefaultModulePath();
        if (!found) {
            return Failure(std::string("cannot find the module next to the program: ") +
                           std::strerror(errno));
        }
        modulePath = *found;
    }
    const auto module = Module::Load(modulePath, error);
    if (!module) return Failure(error);
    // Read by VwLocalUp, so it must be in place before any session starts.
    if (o.bufferKb) {
        const uint32_t kb = *o.bufferKb;
        UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb);
    }

    InstallCleanupHandlers();
    StdinCopy stdinCopy;
    if (std::find(names.begin(), names.end(), "-") != names.end() && !stdinCopy.Make(error)) {
        return Failure(error);
    }

    std::vector<PlannedOutput> plan;
    if (toDirectory) {
        plan = PlanDirectoryOutputs(names, output, FormatExtension(o.format));
    } else {
        for (const std::string& name : names) plan.push_back({name, output});
    }
    // No output may destroy an input before it is read: such an input is
    // refused here, before anything is written, and the others go on.
    std::vector<std::string> refusals;
    if (!output.empty()) refusals = OutputsThatAreInputs(plan);
    std::vector<BatchInput> inputs;
    inputs.reserve(plan.size());
    for (size_t i = 0; i < plan.size(); ++i) {
        const std::string& name = plan[i].input;
        inputs.push_back(BatchInput{name, name == "-" ? stdinCopy.path() : name, plan[i].output,
                                    refusals.empty() ? std::string() : refusals[i]});
    }

    BatchOptions batch;
    batch.format = o.format;
    batch.writer.codePage = &*codePage;
    batch.writer.stopAtBreaks = o.stopAtBreaks;
    batch.writer.showUser = o.showUser;
    batch.writer.withEvents = o.withEvents;
    batch.jobs = o.jobs;
    batch.force = o.force;
    batch.progress = !o.quiet && inputs.size() > 1 && ::isatty(STDERR_FILENO);
    batch.summary = !o.quiet && inputs.size() > 1;

    // Large blocks on standard output; the writers buffer as well.
    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    const BatchResult result = RunBatch(*module, inputs, batch);
    return result.failed == 0 ? kExitOk : kExitFailure;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        fft::host::CliOptions options;
        if (const auto exitNow = fft::host::ParseCommandLine(argc, argv, options)) return *exitNow;
        return Run(options);
    } catch (const std::exception& e) {
        return Failure(e.what());
    }
}
