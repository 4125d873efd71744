#include "convert/file_conversion.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <span>

#include "convert/pending_file.h"
#include "formats/output_stream.h"
#include "formats/temporary_file.h"
#include "host/fft_recogniser.h"
#include "host/host_file.h"
#include "host/read_ahead_file.h"

namespace fft::convert {
namespace {

std::string CannotRead(const std::string& name, int error) {
    return "cannot read '" + name + "': " + std::strerror(error);
}

}  // namespace

FileConverted ConvertFile(const FileConversion& how, const FileToConvert& input) {
    FileConverted done;
    const auto file =
        host::PosixHostFile::Open(input.path, /*offer64Bit=*/true, done.error, input.name);
    if (!file) return done;
    done.bytes = file->size();

    PendingFile pending;
    // A caller with no stream names a file, even an empty name: that then
    // fails as a file that cannot be written.
    const bool toFile = !input.output.empty() || input.stream == nullptr;
    if (!toFile && how.streamFile && how.streamFile->device == file->device() &&
        how.streamFile->inode == file->inode()) {
        done.error = "cannot convert '" + input.name + "': standard output is the input '" +
                     input.name + "' itself";
        return done;
    }
    if (toFile) {
        pending.Look(input.output);
        if (pending.IsFile(file->device(), file->inode())) {
            done.error = "'" + input.output + "' is the input '" + input.name +
                         "' itself; it is not overwritten";
            return done;
        }
        if (how.skipExisting && !input.copy && input.skippable &&
            pending.IsRegularSince(file->modifiedSeconds(), file->modifiedNanoseconds())) {
            done.ok = true;
            done.skipped = true;
            return done;
        }
    }

    // The module reads these bytes again from memory.
    std::span<const uint8_t> sample;
    if (!file->Sample(host::kRecognitionSample, sample)) {
        done.error = CannotRead(input.name, file->readError());
        return done;
    }
    const host::Recognition recognition = host::RecogniseFft(sample);
    if (!recognition.looksLikeFft && !how.force) {
        done.error = host::RefusalLine(input.name, recognition, how.forceFlag);
        return done;
    }
    formats::WriterOptions options = *how.writer;
    options.name = input.name;
    options.fileSize = done.bytes;
    options.looksLikeFft = recognition.looksLikeFft;
    options.nonFftShare = recognition.otherShare;

    formats::FileSink target(nullptr);
    formats::ByteSink* sink = input.stream;
    if (toFile) {
        if (!pending.Create(done.error)) return done;
        target = formats::FileSink(pending.file());
        sink = &target;
    }
    formats::OutputStream out(*sink);
    const auto writer = formats::MakeWriter(how.format, out, options);
    // Read a block at a time where the sample does not hold the whole file;
    // a failure the block met beyond the module's last read is not the
    // document's.
    host::ReadAheadFile reading(file->file(), host::ReadAheadFile::BlockFor(*file));
    // A writer that cannot write at all (an office package with no libzip)
    // fails its output when it is made: the document is not run for an
    // output that is lost already, and the failure is told below.
    if (out.ok() && !how.run(reading.file(), *writer, input.name, done.error)) return done;
    if (reading.readError() != 0) {
        done.error = CannotRead(input.name, reading.readError());
        return done;
    }
    if (!out.Finish()) {
        // A temporary file that failed (a full TMPDIR) is the temporary
        // folder's failure, not the output's; a held output is one too.
        if (out.temporaryFailed()) {
            done.error = "cannot convert '" + input.name + "': " + out.ErrorText();
        } else if (!toFile && input.held) {
            done.error = "cannot convert '" + input.name +
                         "': " + formats::TemporaryWriteFailure(out.error());
        } else {
            done.error = toFile ? "cannot write '" + input.output + "'"
                                : std::string("cannot write standard output");
            done.error += ": " + out.ErrorText();
        }
        return done;
    }
    // Checked once the module has read all it will and the output is
    // written, and before it is committed or handed on: a file truncated,
    // grown, rewritten or replaced meanwhile gives no output. An output
    // streamed straight to standard output has been written already; the
    // failure still tells.
    if (file->ChangedSinceOpen()) {
        done.error = "'" + input.name + "' changed while being read";
        return done;
    }
    if (toFile && !pending.Commit(done.error)) return done;
    done.ok = true;
    return done;
}

}  // namespace fft::convert
