// fftconv: converts IBM DCA Final-Form Text documents through the filter
// module into UTF-8 text, HTML, JSON, Markdown, DOCX, ODT or the events
// trace, one file or a whole batch (see --help and docs/). It parses its
// command line, plans the run (convert/run_plan.h), runs it as a batch and
// reports on standard error.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "convert/loaded.h"
#include "convert/output_format.h"
#include "convert/run_plan.h"
#include "fftconv/batch.h"
#include "fftconv/cli_options.h"
#include "fftconv/file_list.h"
#include "fftconv/messages.h"
#include "fftconv/module_path.h"
#include "fftconv/progress.h"
#include "fftconv/signal_cleanup.h"
#include "fftconv/version.h"
#include "formats/encoding/codepage.h"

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

// Lists the known code pages on standard output.
int ListCodePages() {
    for (const fft::formats::CodePageName& page : fft::formats::KnownCodePages()) {
        std::printf("%-5u %s\n", page.number, page.iconvName);
    }
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

// Lists the output formats on standard output, by the names -t takes.
int ListFormats() {
    using fft::formats::Format;
    for (const Format format : {Format::Text, Format::Html, Format::Json, Format::Markdown,
                                Format::Events, Format::Docx, Format::Odt, Format::Pdf}) {
        std::printf("%s\n", std::string(fft::formats::FormatName(format)).c_str());
    }
    return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
}

// The inputs the command line names, in order: FILE..., then those of
// --files-from; standard input when there is neither and it is not a
// terminal. An exit status when the run cannot go on.
std::optional<int> ListInputs(const fft::fftconv::CliOptions& o,
                              std::vector<convert::ListedInput>& listed) {
    for (const std::string& name : o.inputs) listed.push_back({name, {}});
    if (!o.filesFrom.empty()) {
        std::string error;
        if (o.filesFrom == "-" &&
            std::find(o.inputs.begin(), o.inputs.end(), "-") != o.inputs.end()) {
            return UsageError("standard input cannot be both an input and the file list");
        }
        if (!fft::fftconv::ReadFileList(o.filesFrom, o.nullSeparated, listed, error)) {
            return Failure(error);
        }
    } else if (listed.empty()) {
        if (::isatty(STDIN_FILENO)) return UsageError("no input: give FILE..., or --files-from");
        listed.push_back({"-", {}});
    }
    if (std::count_if(listed.begin(), listed.end(),
                      [](const convert::ListedInput& l) { return l.name == "-"; }) > 1) {
        return UsageError("standard input ('-') can be read only once");
    }
    return std::nullopt;
}

// Makes ready what every conversion of the run needs: the code page asked
// for, else the default (a document's own is loaded when it is
// recognised), the module (the one beside fftconv unless --module names
// one), and the file standard output writes to, when it is a regular
// file. An exit status when the run cannot go on.
std::optional<int> PrepareConversion(convert::ConversionOptions& conversion, bool toStream) {
    std::string error;
    const uint32_t codePage = conversion.codePage.value_or(fft::formats::kDefaultCodePage);
    if (convert::LoadedCodePage(codePage, error) == nullptr) return UsageError(error);
    if (conversion.module.empty()) {
        const auto found = fft::fftconv::DefaultModulePath();
        if (!found) {
            return Failure(std::string("cannot find the module next to the program: ") +
                           std::strerror(errno));
        }
        conversion.module = *found;
    }
    if (convert::LoadedModule(conversion.module, error) == nullptr) return Failure(error);
    // Standard output redirected to a file (`>> in.fft`, `1<> in.fft`) may
    // be one of the inputs, which writing would grow or overwrite while it
    // is read: such an input is refused, by the identity of the file that
    // each conversion opens, so one look at standard output is all it costs.
    struct stat standardOutput {};
    if (toStream && ::fstat(STDOUT_FILENO, &standardOutput) == 0 &&
        S_ISREG(standardOutput.st_mode)) {
        conversion.streamFile = convert::FileId{standardOutput.st_dev, standardOutput.st_ino};
    }
    return std::nullopt;
}

// The format of the one output file: the one its extension names, unless
// -t names one (then an extension of another format is a warning, and -t
// is kept). Without -t, an extension that names no format is a usage
// error, and a name without one is text. An exit status when the run
// cannot go on.
std::optional<int> ChooseFormatByName(fft::fftconv::CliOptions& o, const std::string& output) {
    using fft::formats::FormatName;
    const convert::OutputNameFormat named = convert::FormatOfOutputName(output);
    if (o.formatGiven) {
        if (named.format && *named.format != o.conversion.format) {
            fft::fftconv::PrintMessage("warning: '" + output + "' has the extension of " +
                                       std::string(FormatName(*named.format)) +
                                       ", but -t asks for " +
                                       std::string(FormatName(o.conversion.format)) + ": writing " +
                                       std::string(FormatName(o.conversion.format)));
        }
        return std::nullopt;
    }
    if (named.format) {
        o.conversion.format = *named.format;
    } else if (!named.extension.empty()) {
        return UsageError("no format has the extension '" + named.extension + "' of '" + output +
                          "': give -t FORMAT");
    }
    return std::nullopt;
}

int Run(fft::fftconv::CliOptions& o) {
    using namespace fft::fftconv;
    if (o.version) return PrintVersion(o.conversion.module);
    if (o.listCodePages) return ListCodePages();
    if (o.listFormats) return ListFormats();

    // Plan: the inputs, the folders walked, the conversion made ready,
    // then the copies of streams and the outputs.
    std::vector<convert::ListedInput> listed;
    if (const auto exitNow = ListInputs(o, listed)) return *exitNow;
    const std::string output = o.output == "-" ? "" : o.output;
    // A zip package or a PDF file on a terminal is noise and no document.
    if (output.empty() && ::isatty(STDOUT_FILENO) &&
        (o.conversion.format == fft::formats::Format::Docx ||
         o.conversion.format == fft::formats::Format::Odt ||
         o.conversion.format == fft::formats::Format::Pdf)) {
        const bool pdf = o.conversion.format == fft::formats::Format::Pdf;
        return UsageError(std::string(fft::formats::FormatName(o.conversion.format)) +
                          (pdf ? " output is a binary file" : " output is a zip package") +
                          ", not for a terminal: give -o FILE or redirect standard output");
    }
    convert::RunInputs inputs;
    if (const auto failure =
            convert::ListRunInputs(std::move(listed), output, o.recursive, o.includes, inputs)) {
        // The one usage failure is the output's, which -o names.
        if (failure->usage) return UsageError("-o " + failure->message);
        const convert::WalkLeftOut& leftOut = inputs.leftOut;
        return Failure(failure->message + (leftOut.count == 0
                                               ? ""
                                               : ": " + LeftOutNote(leftOut.count, leftOut.first)));
    }
    if (inputs.inputs.empty()) return Failure("the file list '" + o.filesFrom + "' names no input");
    if (!inputs.toFolder && !output.empty()) {
        if (const auto exitNow = ChooseFormatByName(o, output)) return *exitNow;
    }
    if (const auto exitNow = PrepareConversion(o.conversion, output.empty())) return *exitNow;
    InstallCleanupHandlers();
    const std::string leftOutNote =
        inputs.leftOut.count == 0 ? "" : LeftOutNote(inputs.leftOut.count, inputs.leftOut.first);
    const convert::RunPlan plan = convert::PlanRun(std::move(inputs), o.conversion, o.jobs);

    // Run, and report: every failure is told as its input's turn comes,
    // the summary at the end.
    BatchOptions batch;
    batch.conversion = std::move(o.conversion);
    batch.jobs = o.jobs;
    batch.progress = !o.quiet && plan.inputs.size() > 1 && ::isatty(STDERR_FILENO);
    batch.summary = !o.quiet;
    batch.summaryNote = leftOutNote;
    const BatchResult result = RunBatch(plan.inputs, batch);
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
