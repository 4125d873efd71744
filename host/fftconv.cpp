// fftconv: runs a Final-Form Text document through the filter module and
// prints what the module reports. docs/events.md describes the output.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <optional>
#include <string>
#include <string_view>

#include "event_host.h"
#include "fftut.h"
#include "host_file.h"
#include "module.h"
#include "module_path.h"

namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

constexpr const char* kUsage =
    "usage: fftconv -t events [--stop-at-breaks] [--buffer-kb N] [--show-user] [--module PATH] "
    "FILE";

constexpr const char* kHelp =
    "Runs FILE, an IBM DCA Final-Form Text document, through the filter module and\n"
    "prints every call the module makes into the host, one line each, plus the\n"
    "result of each entry point (see docs/events.md).\n"
    "\n"
    "  -t events          output type; 'events' is the only one\n"
    "  --stop-at-breaks   answer 1 at every paragraph break, so each read stops\n"
    "                     there, and read again until the document ends\n"
    "  --buffer-kb N      the module's input buffer size in KB (host option 112),\n"
    "                     N from 0 to 4294967295; 0 means the module's default\n"
    "  --show-user        print the user words on every call line instead of\n"
    "                     once in a header line\n"
    "  --module PATH      load this module instead of ../lib/libfftfilter.so\n"
    "                     next to fftconv\n"
    "  -h, --help         print this help and exit\n"
    "\n"
    "Options taking a value also accept --option=VALUE. Exit status: 0 done,\n"
    "1 FILE or the module cannot be opened, or the output cannot be written,\n"
    "2 bad usage.\n";

struct Options {
    std::string type;
    bool stopAtBreaks = false;
    bool showUser = false;
    std::optional<uint32_t> bufferKb;
    std::string module;
    std::string file;
};

// What parsing decided: run, or exit with this status at once.
struct Parsed {
    Options options;
    std::optional<int> exitNow;
};

int UsageError(const std::string& reason) {
    std::fprintf(stderr, "fftconv: %s\n%s\n", reason.c_str(), kUsage);
    return kExitUsage;
}

// A decimal integer from 0 to 4294967295, digits only.
std::optional<uint32_t> ParseKilobytes(std::string_view text) {
    if (text.empty()) return std::nullopt;
    uint64_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + static_cast<uint64_t>(c - '0');
        if (value > UINT32_MAX) return std::nullopt;
    }
    return static_cast<uint32_t>(value);
}

Parsed Parse(int argc, char** argv) {
    Parsed parsed;
    Options& o = parsed.options;
    bool haveFile = false;
    bool optionsEnded = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (optionsEnded || arg.empty() || arg[0] != '-' || arg == "-") {
            if (haveFile) {
                parsed.exitNow = UsageError("unexpected argument '" + std::string(arg) +
                                            "': give exactly one FILE");
                return parsed;
            }
            o.file = arg;
            haveFile = true;
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            std::fputs("\n\n", stdout);
            std::fputs(kHelp, stdout);
            parsed.exitNow = std::fflush(stdout) == 0 ? kExitOk : kExitFailure;
            return parsed;
        }
        if (arg == "--stop-at-breaks") {
            o.stopAtBreaks = true;
            continue;
        }
        if (arg == "--show-user") {
            o.showUser = true;
            continue;
        }
        // Options with a value: "-t VALUE", "--name VALUE" or "--name=VALUE".
        std::string_view name = arg;
        std::optional<std::string_view> value;
        if (const size_t eq = arg.find('='); arg.rfind("--", 0) == 0 && eq != arg.npos) {
            name = arg.substr(0, eq);
            value = arg.substr(eq + 1);
        }
        if (name != "-t" && name != "--buffer-kb" && name != "--module") {
            parsed.exitNow = UsageError("unknown option '" + std::string(arg) + "'");
            return parsed;
        }
        if (!value) {
            if (i + 1 >= argc) {
                parsed.exitNow = UsageError("option " + std::string(name) + " needs a value");
                return parsed;
            }
            value = argv[++i];
        }
        if (name == "-t") {
            o.type = *value;
        } else if (name == "--module") {
            o.module = *value;
        } else {
            o.bufferKb = ParseKilobytes(*value);
            if (!o.bufferKb) {
                parsed.exitNow =
                    UsageError("--buffer-kb takes a decimal number from 0 to 4294967295, not '" +
                               std::string(*value) + "'");
                return parsed;
            }
        }
    }
    if (o.type.empty()) {
        parsed.exitNow = UsageError("missing -t TYPE (the only type is 'events')");
    } else if (o.type != "events") {
        parsed.exitNow =
            UsageError("unknown output type '" + o.type + "' (the only type is 'events')");
    } else if (!haveFile) {
        parsed.exitNow = UsageError("missing FILE");
    }
    return parsed;
}

// Writes lines to stdout; after the first failure writes nothing more and
// remembers the reason.
class Output {
   public:
    void Line(const std::string& line) {
        if (failed_) return;
        errno = 0;
        if (std::fwrite(line.data(), 1, line.size(), stdout) != line.size() ||
            std::fputc('\n', stdout) == EOF) {
            Fail();
        }
    }
    // Flushes; true when everything reached stdout.
    bool Finish() {
        errno = 0;
        if (!failed_ && std::fflush(stdout) != 0) Fail();
        return !failed_;
    }
    int error() const { return error_; }

   private:
    void Fail() {
        failed_ = true;
        error_ = errno != 0 ? errno : EIO;
    }
    bool failed_ = false;
    int error_ = 0;
};

int Run(const Options& o) {
    std::string error;
    const auto file = fft::host::PosixHostFile::Open(o.file, /*offer64Bit=*/true, error);
    if (!file) {
        std::fprintf(stderr, "fftconv: %s\n", error.c_str());
        return kExitFailure;
    }
    std::string modulePath = o.module;
    if (modulePath.empty()) {
        const auto found = fft::host::DefaultModulePath();
        if (!found) {
            std::fprintf(stderr, "fftconv: cannot find the module next to the program: %s\n",
                         std::strerror(errno));
            return kExitFailure;
        }
        modulePath = *found;
    }
    const auto module = fft::host::Module::Load(modulePath, error);
    if (!module) {
        std::fprintf(stderr, "fftconv: %s\n", error.c_str());
        return kExitFailure;
    }
    // Read by VwLocalUp, so it must be in place before the session starts.
    if (o.bufferKb) {
        const uint32_t kb = *o.bufferKb;
        UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb);
    }

    static char buffer[1 << 16];
    std::setvbuf(stdout, buffer, _IOFBF, sizeof buffer);
    Output out;
    fft::host::EventOptions options;
    options.stopAtBreaks = o.stopAtBreaks;
    options.showUser = o.showUser;
    const bool ran = fft::host::RunEvents(
        *module, file->file(), options, [&out](const std::string& line) { out.Line(line); }, error);
    if (!out.Finish()) {
        std::fprintf(stderr, "fftconv: cannot write output: %s\n", std::strerror(out.error()));
        return kExitFailure;
    }
    if (!ran) {
        std::fprintf(stderr, "fftconv: %s: %s\n", o.file.c_str(), error.c_str());
        return kExitFailure;
    }
    return kExitOk;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Parsed parsed = Parse(argc, argv);
        if (parsed.exitNow) return *parsed.exitNow;
        return Run(parsed.options);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "fftconv: %s\n", e.what());
        return kExitFailure;
    }
}
