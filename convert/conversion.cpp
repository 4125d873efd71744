#include "convert/conversion.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <span>

#include "convert/bytes_file.h"
#include "convert/code_page_choice.h"
#include "convert/loaded.h"
#include "convert/module_options.h"
#include "convert/pending_file.h"
#include "convert/stoppable_file.h"
#include "formats/layer/document_writer.h"
#include "formats/output/output_stream.h"
#include "formats/output/temporary_file.h"
#include "host/document_run.h"
#include "host/fft_recogniser.h"
#include "host/host_file.h"
#include "host/last_error.h"
#include "host/read_ahead_file.h"

namespace fft::convert {
namespace {

Converted Failed(Converted done, FailureKind kind, std::string message, int error = 0) {
    done.ok = false;
    done.failure = kind;
    done.error = error;
    done.message = std::move(message);
    return done;
}

Converted CannotRead(Converted done, const std::string& name, int error) {
    return Failed(std::move(done), FailureKind::Read,
                  "cannot read '" + name + "': " + std::strerror(error), error);
}

// Why the input at path could not be opened, as an errno: a missing or
// unreadable file, a folder; 0 for anything else that is not a regular
// file (a FIFO, a device).
int OpenError(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return errno;
    if (S_ISDIR(info.st_mode)) return EISDIR;
    if (::access(path.c_str(), R_OK) != 0) return errno;
    return 0;
}

// Opens the file of input, if it has one; false with the failure in done.
bool Open(const Input& input, std::unique_ptr<host::PosixHostFile>& file, Converted& done) {
    if (input.path.empty()) {
        done.bytes = input.bytes.size();
        return true;
    }
    std::string error;
    file = host::PosixHostFile::Open(input.path, /*offer64Bit=*/true, error, input.name);
    if (!file) {
        const int reason = OpenError(input.path);
        done = Failed(std::move(done), FailureKind::Open, error, reason != 0 ? reason : EINVAL);
        return false;
    }
    done.bytes = file->size();
    return true;
}

// Recognises the start of the input: of its bytes, or of file (opened by
// Open), which keeps the sample for the module to read again from memory.
// False with the failure in done.
bool RecogniseStart(const Input& input, host::PosixHostFile* file, host::Recognition& recognition,
                    Converted& done) {
    std::span<const uint8_t> sample(reinterpret_cast<const uint8_t*>(input.bytes.data()),
                                    input.bytes.size());
    if (file != nullptr && !file->Sample(host::kRecognitionSample, sample)) {
        done = CannotRead(std::move(done), input.name, host::ErrorOrEio(file->readError()));
        return false;
    }
    recognition = host::RecogniseFft(sample);
    return true;
}

// What the writers are told: the caller's choices and the input's facts.
formats::WriterOptions WriterOptionsFor(const ConversionOptions& options,
                                        const CodePageChoice& codePage, const InputFacts& facts) {
    formats::WriterOptions writer;
    writer.codePage = codePage.page;
    writer.codePageSource = codePage.source;
    writer.name = facts.name;
    writer.fileSize = facts.size;
    writer.showUser = options.showUser;
    writer.withEvents = options.withEvents;
    writer.looksLikeFft = facts.recognition.looksLikeFft;
    writer.nonFftShare = facts.recognition.otherShare;
    writer.lineEnds = formats::LineEndsFor(options.format, options.lineEnds);
    writer.paper = options.paper;
    writer.plain = options.plain;
    return writer;
}

// The document in file through the module into sink, its session started
// with the module's options as options asks; over a file whose reads end
// once *stop is raised, when a stop flag is given. False with the failure
// line in error.
bool RunDocument(const host::Module& module, HostFile* file, host::DocumentSink& sink,
                 const ConversionOptions& options, const std::string& name,
                 const std::atomic<bool>* stop, bool& stopped, std::string& error) {
    host::RunOptions run;
    run.stopAtBreaks = options.stopAtBreaks;
    const auto start = [&options](const host::Module& m, HostFile* f, host::Sink& s,
                                  std::string& reason) {
        return StartSession(m, f, s, options, reason);
    };
    std::optional<StoppableFile> stoppable;
    if (stop != nullptr) stoppable.emplace(file, *stop);
    // A document cut short is left unfinished: Convert drops it.
    const auto cutShort = [&stoppable] { return stoppable && stoppable->stopped(); };
    const bool ran = host::RunDocument(module, stoppable ? stoppable->file() : file, sink, run,
                                       error, start, cutShort);
    if (stoppable) stopped = stoppable->stopped();
    if (!ran) error = name + ": " + error;
    return ran;
}

// How a sink that could not be written, or finished, is told.
std::string OutputFailure(const Output& output, bool toFile, const std::string& name,
                          const formats::OutputStream& out) {
    if (!toFile && output.role == Output::Role::Caller) {
        return "cannot write the output of '" + name + "': " + out.ErrorText();
    }
    // A temporary file that failed (a full TMPDIR) is the temporary
    // folder's failure, not the output's; a held output is one too.
    if (out.temporaryFailed()) return "cannot convert '" + name + "': " + out.ErrorText();
    if (toFile) return "cannot write '" + output.file + "': " + out.ErrorText();
    if (output.role == Output::Role::Held) {
        return "cannot convert '" + name + "': " + formats::TemporaryWriteFailure(out.error());
    }
    return "cannot write standard output: " + out.ErrorText();
}

}  // namespace

Converted Convert(const Input& input, const Output& output, const ConversionOptions& options,
                  const std::atomic<bool>* stop) {
    Converted done;
    std::string error;
    // A bad code page asked for fails before any file is opened.
    if (options.codePage && LoadedCodePage(*options.codePage, error) == nullptr) {
        return Failed(std::move(done), FailureKind::CodePage, error);
    }

    const bool fromFile = !input.path.empty();
    std::unique_ptr<host::PosixHostFile> file;
    if (!Open(input, file, done)) return done;

    PendingFile pending;
    // A caller with no sink names a file, even an empty name: that then
    // fails as a file that cannot be written.
    const bool toFile = output.sink == nullptr;
    if (fromFile && !toFile && options.streamFile && options.streamFile->device == file->device() &&
        options.streamFile->inode == file->inode()) {
        return Failed(std::move(done), FailureKind::IsInput,
                      "cannot convert '" + input.name + "': standard output is the input '" +
                          input.name + "' itself");
    }
    if (toFile) {
        pending.Look(output.file);
        if (fromFile && pending.IsFile(file->device(), file->inode())) {
            return Failed(std::move(done), FailureKind::IsInput,
                          "'" + output.file + "' is the input '" + input.name +
                              "' itself; it is not overwritten");
        }
        if (fromFile && options.skipExisting && !input.copy && input.skippable &&
            pending.IsRegularSince(file->modifiedSeconds(), file->modifiedNanoseconds())) {
            done.ok = true;
            done.skipped = true;
            return done;
        }
    }

    InputFacts facts{input.name, done.bytes, {}};
    if (!RecogniseStart(input, file.get(), facts.recognition, done)) return done;
    if (!facts.recognition.looksLikeFft && !options.force) {
        done.otherShare = facts.recognition.otherShare;
        return Failed(std::move(done), FailureKind::NotFft,
                      host::RefusalLine(input.name, facts.recognition, options.forceFlag));
    }
    const CodePageChoice codePage =
        ChooseCodePage(options.codePage, facts.recognition, input.name, error);
    if (codePage.page == nullptr) return Failed(std::move(done), FailureKind::CodePage, error);
    const host::Module* const module = LoadedModule(options.module, error);
    if (module == nullptr) return Failed(std::move(done), FailureKind::Module, error);

    formats::FileSink target(nullptr);
    formats::ByteSink* sink = output.sink;
    if (toFile) {
        if (!pending.Create(error)) {
            return Failed(std::move(done), FailureKind::Output, error, errno);
        }
        target = formats::FileSink(pending.file());
        sink = &target;
    }
    formats::OutputStream out(*sink);
    const auto writer =
        formats::MakeWriter(options.format, out, WriterOptionsFor(options, codePage, facts));
    // Read a block at a time where the sample does not hold the whole file;
    // a failure the block met beyond the module's last read is not the
    // document's.
    std::optional<host::ReadAheadFile> reading;
    std::optional<BytesFile> bytes;
    HostFile* read = nullptr;
    if (fromFile) {
        reading.emplace(file->file(), host::ReadAheadFile::BlockFor(*file));
        read = reading->file();
    } else {
        bytes.emplace(input.bytes);
        read = bytes->file();
    }
    // A writer that cannot write at all fails its output when it is made:
    // the document is not run for an output that is lost already, and the
    // failure is told below.
    if (out.ok() &&
        !RunDocument(*module, read, *writer, options, input.name, stop, done.stopped, error)) {
        return Failed(std::move(done), FailureKind::Module, error);
    }
    // A document stopped is left unfinished, its output abandoned: whoever
    // stopped it takes none, and finishing it would take about as long as
    // what was converted (the JSON's paragraphs copied out), end an office
    // package as if it were whole, or put a cut-short output file in place.
    if (done.stopped) {
        done.ok = true;
        return done;
    }
    if (reading && reading->readError() != 0) {
        return CannotRead(std::move(done), input.name, reading->readError());
    }
    if (!out.Finish()) {
        return Failed(std::move(done), FailureKind::Output,
                      OutputFailure(output, toFile, input.name, out), out.error());
    }
    // Checked once the module has read all it will and the output is
    // written, and before it is committed or handed on: a file truncated,
    // grown, rewritten or replaced meanwhile gives no output. An output
    // streamed straight to standard output has been written already; the
    // failure still tells.
    if (fromFile && file->ChangedSinceOpen()) {
        return Failed(std::move(done), FailureKind::Changed,
                      "'" + input.name + "' changed while being read", EIO);
    }
    if (toFile && !pending.Commit(error)) {
        return Failed(std::move(done), FailureKind::Output, error, errno);
    }
    done.ok = true;
    // The events are the bytes the module reports, whatever code page.
    if (options.format != formats::Format::Events) done.warning = codePage.warning;
    return done;
}

Converted Recognise(const Input& input, host::Recognition& recognition) {
    Converted done;
    std::unique_ptr<host::PosixHostFile> file;
    if (!Open(input, file, done) || !RecogniseStart(input, file.get(), recognition, done)) {
        return done;
    }
    done.ok = true;
    return done;
}

Converted ConvertToFile(const Input& input, const std::string& output,
                        const ConversionOptions& options) {
    return Convert(input, Output{output}, options);
}

}  // namespace fft::convert
