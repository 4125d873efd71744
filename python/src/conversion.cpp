#include "python/src/conversion.h"

#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string_view>

#include "convert/file_conversion.h"
#include "fftut.h"
#include "formats/codepage.h"
#include "formats/document_writer.h"
#include "formats/output_stream.h"
#include "host/fft_recogniser.h"
#include "host/host_file.h"
#include "host/module.h"
#include "host/read_ahead_file.h"
#include "host/session.h"
#include "python/src/bytes_file.h"
#include "python/src/stoppable_file.h"

namespace fft::python {
namespace {

// How a caller of the package forces a conversion the recognition refuses.
constexpr std::string_view kForceFlag = "force=True";

// The locks of the loaded modules, the code pages and the session starts.
// A fork waits until none is held and the child gets them free: a thread
// of the parent that held one at the fork does not exist in the child,
// whose conversions would wait for it for ever.
std::mutex g_modulesLock;
std::mutex g_codePagesLock;
std::mutex g_sessionLock;

void LockAllForFork() {
    g_modulesLock.lock();
    g_codePagesLock.lock();
    g_sessionLock.lock();
}

void UnlockAllAfterFork() {
    g_sessionLock.unlock();
    g_codePagesLock.unlock();
    g_modulesLock.unlock();
}

[[maybe_unused]] const int g_forkHandlers =
    ::pthread_atfork(&LockAllForFork, &UnlockAllAfterFork, &UnlockAllAfterFork);

// A module is loaded once per path and kept for the life of the process:
// conversions on other threads may be using it. The map is never destroyed,
// so the module is never unloaded, not even at exit, when a daemon thread
// of the interpreter may still be inside one of its routines.
const host::Module& ModuleAt(const std::string& path) {
    static auto* const loaded = new std::map<std::string, std::unique_ptr<host::Module>>();
    std::lock_guard<std::mutex> guard(g_modulesLock);
    auto& slot = (*loaded)[path];
    if (!slot) {
        std::string error;
        slot = host::Module::Load(path, error);
        if (!slot) {
            loaded->erase(path);
            throw Failure{FailureKind::Module, 0, error, path};
        }
    }
    return *slot;
}

// Code-page tables are built once each (through iconv) and shared, and, as
// the modules, kept past exit for the conversions still running then.
const formats::CodePage& CodePageNumbered(uint32_t number) {
    static auto* const built = new std::map<uint32_t, formats::CodePage>();
    std::lock_guard<std::mutex> guard(g_codePagesLock);
    const auto found = built->find(number);
    if (found != built->end()) return found->second;
    std::string error;
    std::optional<formats::CodePage> page = formats::CodePage::Load(number, error);
    if (!page) throw Failure{FailureKind::Argument, 0, error, ""};
    return built->emplace(number, std::move(*page)).first->second;
}

// The line-end option is process-wide and read by VwLocalUp, so setting it
// and starting the session happen under one lock: a conversion asking for
// join never starts while another has it set, and the reverse.
std::unique_ptr<host::Session> StartSession(const host::Module& module, HostFile* file,
                                            host::Sink& sink, formats::LineEnds lineEnds,
                                            std::string& error) {
    std::lock_guard<std::mutex> guard(g_sessionLock);
    if (lineEnds == formats::LineEnds::Join) {
        UTSetGlobalOption(FFT_OPTION_LINE_ENDS, nullptr, 0);
    } else {
        const uint32_t on = 1;
        UTSetGlobalOption(FFT_OPTION_LINE_ENDS, &on, sizeof on);
    }
    return host::Session::Start(module, file, sink, error);
}

// The document through the module, in the host's order, with the session
// started under the line-end option the request asks for.
void RunDocument(const host::Module& module, HostFile* file, host::DocumentSink& sink,
                 const Request& request, const std::string& name) {
    host::RunOptions run;
    run.stopAtBreaks = request.stopAtBreaks;
    const auto start = [&request](const host::Module& m, HostFile* f, host::Sink& s,
                                  std::string& error) {
        return StartSession(m, f, s, request.lineEnds, error);
    };
    std::string error;
    if (!host::RunDocument(module, file, sink, run, error, start)) {
        throw Failure{FailureKind::Module, 0, name + ": " + error, name};
    }
}

// RunDocument, over a file whose reads end once *stop is raised, when a stop
// flag is given.
void RunStoppable(const host::Module& module, HostFile* file, host::DocumentSink& sink,
                  const Request& request, const std::string& name, const std::atomic<bool>* stop,
                  bool* stopped) {
    if (stop == nullptr) {
        RunDocument(module, file, sink, request, name);
        return;
    }
    StoppableFile stoppable(file, *stop);
    RunDocument(module, stoppable.file(), sink, request, name);
    if (stopped != nullptr) *stopped = stoppable.stopped();
}

Failure FileFailure(int error, const std::string& message, const std::string& file) {
    FailureKind kind = FailureKind::File;
    if (error == ENOENT || error == ENOTDIR) kind = FailureKind::FileNotFound;
    if (error == EACCES || error == EPERM) kind = FailureKind::Permission;
    if (error == EISDIR) kind = FailureKind::IsDirectory;
    return Failure{kind, error, message, file};
}

// Opens the input file, telling a missing, unreadable or folder input apart
// for the exception it raises.
std::unique_ptr<host::PosixHostFile> OpenInput(const std::string& path, const std::string& name) {
    struct stat st {};
    int error = 0;
    if (::stat(path.c_str(), &st) != 0) {
        error = errno;
    } else if (S_ISDIR(st.st_mode)) {
        error = EISDIR;
    } else if (::access(path.c_str(), R_OK) != 0) {
        error = errno;
    }
    if (error != 0) {
        throw FileFailure(error, "cannot open '" + name + "': " + std::strerror(error), name);
    }
    std::string message;
    auto file = host::PosixHostFile::Open(path, /*offer64Bit=*/true, message, name);
    if (!file) throw Failure{FailureKind::File, EINVAL, message, name};
    return file;
}

// Recognises the start of file, which the file keeps: the module reads
// those bytes again from memory.
host::Recognition RecogniseFile(host::PosixHostFile& file, const std::string& name) {
    std::span<const uint8_t> sample;
    if (!file.Sample(host::kRecognitionSample, sample)) {
        const int error = file.readError() != 0 ? file.readError() : EIO;
        throw FileFailure(error, "cannot read '" + name + "': " + std::strerror(error), name);
    }
    return host::RecogniseFft(sample);
}

host::Recognition RecogniseBytes(std::string_view bytes) {
    return host::RecogniseFft(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

formats::WriterOptions OptionsFor(const Request& request, const std::string& name, uint64_t size,
                                  const host::Recognition& recognition) {
    if (!recognition.looksLikeFft && !request.force) {
        // fftconv's line, with the package's way of forcing the conversion.
        throw Failure{FailureKind::NotFft, 0, host::RefusalLine(name, recognition, kForceFlag),
                      name};
    }
    formats::WriterOptions options;
    options.codePage = &CodePageNumbered(request.codePage);
    options.name = name;
    options.fileSize = size;
    options.withEvents = request.withEvents;
    options.looksLikeFft = recognition.looksLikeFft;
    options.nonFftShare = recognition.otherShare;
    options.lineEnds = request.lineEnds;
    options.plain = request.plain;
    return options;
}

// Runs the writer over an open input file, read ahead a block at a time,
// and checks what only the host can tell: a failed read, or a file that
// changed while it was read.
void ConvertOpenFile(const Request& request, host::PosixHostFile& file, const std::string& name,
                     formats::OutputStream& out, const std::atomic<bool>* stop = nullptr,
                     bool* stopped = nullptr) {
    const host::Recognition recognition = RecogniseFile(file, name);
    const formats::WriterOptions options = OptionsFor(request, name, file.size(), recognition);
    const auto writer = formats::MakeWriter(request.format, out, options);
    host::ReadAheadFile readAhead(file.file(), host::ReadAheadFile::BlockFor(file));
    // A writer whose output failed as it was made (an office format without
    // libzip) is not run: the failure is told as the output's below.
    if (out.ok()) {
        RunStoppable(ModuleAt(request.module), readAhead.file(), *writer, request, name, stop,
                     stopped);
    }
    if (readAhead.readError() != 0) {
        throw FileFailure(readAhead.readError(),
                          "cannot read '" + name + "': " + std::strerror(readAhead.readError()),
                          name);
    }
}

class StringSink final : public formats::ByteSink {
   public:
    explicit StringSink(std::string& text) : text_(text) {}
    int Write(std::string_view bytes) override {
        text_.append(bytes);
        return 0;
    }

   private:
    std::string& text_;
};

}  // namespace

formats::Format FormatNamed(const std::string& name) {
    const auto format = formats::ParseFormat(name);
    if (!format) {
        throw Failure{
            FailureKind::Argument, 0,
            "unknown format '" + name + "' (text, html, json, markdown, docx, odt or events)", ""};
    }
    return *format;
}

formats::LineEnds LineEndsNamed(const std::string& name) {
    const auto mode = formats::ParseLineEnds(name);
    if (!mode) {
        throw Failure{FailureKind::Argument, 0,
                      "unknown line_ends '" + name + "' (join, space or newline)", ""};
    }
    return *mode;
}

void Convert(const Request& request, const Source& source, formats::ByteSink& sink,
             const std::atomic<bool>* stop, bool* stopped) {
    CodePageNumbered(request.codePage);  // a bad code page fails before any file is opened
    formats::OutputStream out(sink);
    if (!source.path.empty()) {
        const auto file = OpenInput(source.path, source.name);
        ConvertOpenFile(request, *file, source.name, out, stop, stopped);
        if (file->ChangedSinceOpen()) {
            throw Failure{FailureKind::File, EIO, "'" + source.name + "' changed while being read",
                          source.name};
        }
    } else {
        const host::Recognition recognition = RecogniseBytes(source.bytes);
        const formats::WriterOptions options =
            OptionsFor(request, source.name, source.bytes.size(), recognition);
        BytesFile file(source.bytes);
        const auto writer = formats::MakeWriter(request.format, out, options);
        if (out.ok()) {
            RunStoppable(ModuleAt(request.module), file.file(), *writer, request, source.name, stop,
                         stopped);
        }
    }
    if (!out.Finish()) {
        throw Failure{FailureKind::File, out.error(),
                      "cannot write the output of '" + source.name + "': " + out.ErrorText(),
                      source.name};
    }
}

uint64_t InputSize(const Source& source) {
    if (source.path.empty()) return source.bytes.size();
    struct stat st {};
    if (::stat(source.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

size_t ExpectedOutputSize(const Request& request, uint64_t inputSize) {
    if (request.format != formats::Format::Text) return 0;
    return static_cast<size_t>(inputSize + inputSize / 16);
}

std::string ConvertToString(const Request& request, const Source& source) {
    std::string text;
    // Room from the start saves copying the result as it grows.
    text.reserve(ExpectedOutputSize(request, InputSize(source)));
    StringSink sink(text);
    Convert(request, source, sink);
    return text;
}

FileOutcome ConvertToFile(const Request& request, const std::string& input,
                          const std::string& output, bool skipExisting) {
    FileOutcome outcome;
    try {
        // fftconv's sequence, with the package's way of forcing and of
        // starting a session; the recognition's findings are set per input.
        const formats::WriterOptions options = OptionsFor(request, input, 0, host::Recognition{});
        convert::FileConversion how;
        how.format = request.format;
        how.writer = &options;
        how.force = request.force;
        how.skipExisting = skipExisting;
        how.forceFlag = kForceFlag;
        how.run = [&request](HostFile* file, host::DocumentSink& sink, const std::string& name,
                             std::string& error) {
            try {
                RunDocument(ModuleAt(request.module), file, sink, request, name);
                return true;
            } catch (const Failure& failure) {
                error = failure.message;
                return false;
            }
        };
        const convert::FileConverted converted =
            convert::ConvertFile(how, convert::FileToConvert{input, input, output});
        outcome.ok = converted.ok;
        outcome.skipped = converted.skipped;
        outcome.error = converted.error;
        outcome.bytes = converted.bytes;
    } catch (const Failure& failure) {
        outcome.error = failure.message;
    }
    return outcome;
}

Looks LooksLikeFft(std::string_view bytes) {
    const host::Recognition recognition = RecogniseBytes(bytes);
    return Looks{recognition.looksLikeFft, recognition.otherShare};
}

Looks LooksLikeFftFile(const std::string& path) {
    const auto file = OpenInput(path, path);
    const host::Recognition recognition = RecogniseFile(*file, path);
    return Looks{recognition.looksLikeFft, recognition.otherShare};
}

std::vector<uint32_t> CodePageNumbers() {
    std::vector<uint32_t> numbers;
    for (const formats::CodePageName& page : formats::KnownCodePages()) {
        numbers.push_back(page.number);
    }
    return numbers;
}

}  // namespace fft::python
