/*
 * Binds each command-line option to a field of CliOptions and lets the CLI11 parser fill those
 * fields from argv. The format, code page, line ends and paper go through local strings instead:
 * their words are checked while parsing and turned into values once the parse has succeeded. In
 * between come the rules that involve more than one option, which end in a usage error like the
 * parser's own. The version and list flags are only recorded here, for the caller to act on. An
 * exit status comes back when the program has to stop, and nothing when it goes on.
 */
#include "fftconv/cli_options.h"

#include <CLI/CLI.hpp>
#include <algorithm>
#include <charconv>
#include <cstdio>

#include "convert/usable_cpus.h"
#include "fftconv/messages.h"

namespace fft::fftconv {
namespace {

// --codepage's word for each document's own code page.
constexpr const char* kAutoCodePage = "auto";

// A code page number, always decimal: IBM names its pages with leading
// zeros (037, 01047), which must not make the number octal.
std::optional<uint32_t> CodePageNumber(const std::string& text) {
    uint32_t number = 0;
    const char* end = text.data() + text.size();
    const auto [ptr, ec] = std::from_chars(text.data(), end, number, 10);
    // from_chars skips no spaces and takes no sign, and it stops at the first character that is
    // not a digit, so the end has to be reached: "037" gives 37, while "37x" stops at the x and is
    // refused. A number past 32 bits comes back as an error in ec.
    if (text.empty() || ec != std::errc() || ptr != end) return std::nullopt;
    return number;
}

}  // namespace

// What o holds on entry serves as the defaults, except for jobs, which is set here. When a status
// is returned, o may be only partly filled, its format for one not yet set.
std::optional<int> ParseCommandLine(int argc, char** argv, CliOptions& o) {
    // Set before the parse, so that it stays when -j is absent. The bounds are those that -j is
    // checked against: 96 CPUs give 64 jobs, and a count of 0 would give 1.
    o.jobs = std::clamp(convert::UsableCpus(), 1u, 64u);

    CLI::App app(
        "Converts IBM DCA Final-Form Text documents to UTF-8 text, HTML, JSON,\n"
        "Markdown (CommonMark), DOCX, ODT, PDF (PDF/A-2u) or the trace of the filter\n"
        "module's calls (events).\n"
        "\n"
        "Several FILEs, or --files-from, make a batch: converted into a folder with -o,\n"
        "or one after the other on standard output. An input that cannot be converted\n"
        "is named on standard error with the reason; the others are still converted.\n"
        "FILE '-', or no FILE while standard input is not a terminal, reads standard\n"
        "input. An input that does not look like Final-Form Text is refused, unless\n"
        "--force. Exit status: 0 all converted, 1 any input failed, 2 bad usage.",
        "fftconv");
    app.add_flag("--version", o.version,
                 "print fftconv's version, the module's\npath and build, the version "
                 "of\nzlib, what pdf output finds, and exit");
    app.get_formatter()->column_width(26);
    app.get_formatter()->label("OPTIONS", "OPTION");

    // The empty descriptions given to the checks below keep CLI11 from adding the list of accepted
    // words to the help, where the option's own text already names them.
    std::string format = "text";
    CLI::Option* to = app.add_option("-t,--to", format,
                                     "text, html, json, markdown (or md), events,\n"
                                     "docx, odt or pdf; without it, what the\n"
                                     "extension of -o FILE names, else text")
                          ->type_name("FORMAT")
                          ->check(CLI::IsMember({"text", "html", "json", "markdown", "md", "events",
                                                 "docx", "odt", "pdf"})
                                      .description(""));
    // The option is kept because the string alone cannot tell an absent -o from one given an empty
    // name; the check after the parse needs its count.
    CLI::Option* output = app.add_option("-o,--output", o.output,
                                         "a file for one input, a folder for several;\n"
                                         "standard output when absent or '-'")
                              ->type_name("PATH");
    std::string codePage = kAutoCodePage;
    app.add_option("--codepage", codePage,
                   "EBCDIC code page of the text (decimal),\n"
                   "or auto: the one each document names,\n"
                   "else 37")
        ->type_name("N")
        ->check(CLI::Validator(
            [](std::string& text) {
                // For CLI11 an empty result accepts the word and any other text is the error.
                // CodePageNumber runs again on the same word after the parse, so a word accepted
                // here is sure to have a value there.
                return text == kAutoCodePage || CodePageNumber(text)
                           ? std::string()
                           : "'" + text +
                                 "' is not a code page number (a decimal number, such as 37 or "
                                 "1047) nor auto";
            },
            ""))
        ->capture_default_str();
    app.add_flag("--list-codepages", o.listCodePages, "print the known code pages and exit");
    app.add_flag("--list-formats", o.listFormats, "print the output formats, one a line, and exit");
    app.add_option("--buffer-kb", o.conversion.bufferKb,
                   "the module's input buffer in KB (host\noption 112); 2 when absent or 0")
        ->type_name("N");
    app.add_flag("--stop-at-breaks", o.conversion.stopAtBreaks,
                 "stop the read at every paragraph break\nand resume it");
    // The default is taken from the conversion options by name, so the help shows the value in
    // force, and with the option absent the name is parsed back to that same value.
    std::string lineEnds = std::string(formats::LineEndsName(o.conversion.lineEnds));
    app.add_option("--line-ends", lineEnds,
                   "a line end inside a paragraph: auto\n"
                   "(each paragraph kept line by line or\n"
                   "joined, as its printed lines show),\n"
                   "space (words stay apart, a word\n"
                   "hyphenated at the line end is joined),\n"
                   "newline (lines as printed; html: <br>)\n"
                   "or join (nothing)")
        ->type_name("MODE")
        ->check(CLI::IsMember({"auto", "space", "newline", "join"}).description(""))
        ->capture_default_str();
    std::string paper = std::string(formats::PaperName(o.conversion.paper));
    app.add_option("--paper", paper, "pdf: the paper, letter or a4")
        ->type_name("SIZE")
        ->check(CLI::IsMember({"letter", "a4"}).description(""))
        ->capture_default_str();
    app.add_flag("--plain", o.conversion.plain, "a space for U+00A0 and U+2007 in the text");
    app.add_flag("--with-events", o.conversion.withEvents, "json: add the list of events");
    app.add_flag("--show-user", o.conversion.showUser, "events: user words on every call line");
    // The environment variable counts only when --module is not on the command line.
    app.add_option("--module", o.conversion.module,
                   "load this build of the module instead\nof the one installed with fftconv")
        ->type_name("PATH")
        ->envname("FFTFILTER_MODULE");
    app.add_option("-j,--jobs", o.jobs,
                   "inputs converted at once (1 to 64;\ndefault: the CPUs it may run on)")
        ->type_name("N")
        ->check(CLI::Range(1u, 64u).description(""));
    app.add_option("--files-from", o.filesFrom,
                   "read input paths from FILE, one per line\n('-': standard input)")
        ->type_name("FILE");
    app.add_flag("-0,--null", o.nullSeparated,
                 "the paths of --files-from end with NUL\nbytes, as find -print0 writes them");
    app.add_flag("-r,--recursive", o.recursive,
                 "convert the files in each folder given\nand in its subfolders (see --include);\n"
                 "the output folder mirrors the folder");
    // An option that fills a vector would otherwise go on taking the words after it: in "--include
    // *.txt a.fft" the second word has to stay a FILE. Each --include thus takes one GLOB, and
    // repeated ones add up.
    app.add_option("--include", o.includes,
                   "with -r: take the files whose name\nmatches GLOB, case-insensitively\n"
                   "(repeatable; default: *.fft)")
        ->type_name("GLOB")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->allow_extra_args(false)
        ->check(
            [](const std::string& glob) {
                return glob.find('/') == std::string::npos
                           ? std::string()
                           : "'" + glob + "' holds a '/', but it is matched against file names";
            },
            "");
    app.add_flag("--skip-existing", o.conversion.skipExisting,
                 "leave out an input whose output file\nexists and is at least as new");
    app.add_flag("-q,--quiet", o.quiet, "no progress bar and no summary line");
    app.add_flag("--force", o.conversion.force,
                 "convert inputs that do not look like\nFinal-Form Text instead of refusing them");
    app.add_option("FILE", o.inputs, "documents to convert ('-': standard input)")->type_name("");

    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        // The text may still sit in the stdio buffer, so a failed write can show only at this
        // flush.
        return std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
    } catch (const CLI::ParseError& e) {
        PrintUsageError(e.what());
        return kExitUsage;
    }
    // Checked here rather than by the parser, which would print its own
    // wording in the help.
    const char* alone = nullptr;
    if (o.nullSeparated && o.filesFrom.empty()) alone = "-0 needs --files-from";
    // A later check replaces the message of an earlier one, so with several of these mistakes only
    // the last is told.
    if (!o.includes.empty() && !o.recursive) alone = "--include needs -r";
    // An empty name is most often a variable that was never set: writing to
    // standard output instead would pour every document into the terminal.
    if (output->count() > 0 && o.output.empty()) {
        alone = "--output needs a file or folder name ('-' for standard output)";
    }
    if (alone != nullptr) {
        PrintUsageError(alone);
        return kExitUsage;
    }
    // The dereference relies on the word list given to --to: each word there, "md" included, must
    // be one that ParseFormat knows. The same holds for the line ends and the paper below.
    o.conversion.format = *formats::ParseFormat(format);
    // "-t text" and no -t leave the same format; only this count tells them apart.
    o.formatGiven = to->count() > 0;
    // The default pattern has to wait until after the --include check, which would otherwise
    // refuse every run without -r.
    if (o.includes.empty()) o.includes.push_back("*.fft");
    o.conversion.lineEnds = *formats::ParseLineEnds(lineEnds);
    o.conversion.paper = *formats::ParsePaper(paper);
    // With "auto" the field keeps the value it came with; "01047" stores 1047.
    if (codePage != kAutoCodePage) o.conversion.codePage = *CodePageNumber(codePage);
    return std::nullopt;
}

}  // namespace fft::fftconv
