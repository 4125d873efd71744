/*
 * Turns the result records of the convert library into thrown Failure objects or plain return
 * values. A conversion call runs convert::Convert, tests ok on what comes back, and either throws
 * what FailureOf makes of the record or hands back the warning. Converting to a string goes
 * through the sink version with a sink that appends to that string, while converting to a path
 * lets the library write the output itself. No state is kept between calls.
 */
#include "python/src/conversion.h"

#include <sys/stat.h>

#include <cerrno>

#include "convert/run_plan.h"
#include "formats/encoding/codepage.h"
#include "host/fft_recogniser.h"

namespace fft::python {
namespace {

// Holds only a reference, so the string must outlive the sink. Write returns 0 on each call;
// running out of memory leaves as an exception from append instead.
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

Failure FileFailure(int error, const std::string& message, const std::string& file) {
    FailureKind kind = FailureKind::File;
    // The errno sets tested here and below do not overlap, so the order of the tests does not
    // matter. An errno in none of them, 0 included, stays File.
    if (error == ENOENT || error == ENOTDIR) kind = FailureKind::FileNotFound;
    if (error == EACCES || error == EPERM) kind = FailureKind::Permission;
    if (error == EISDIR) kind = FailureKind::IsDirectory;
    return Failure{kind, error, message, file};
}

}  // namespace

convert::ConversionOptions PackageOptions() {
    convert::ConversionOptions options;
    options.forceFlag = "force=True";
    return options;
}

formats::Format FormatNamed(const std::string& name) {
    const auto format = formats::ParseFormat(name);
    if (!format) {
        throw Failure{
            FailureKind::Argument, 0,
            "unknown format '" + name + "' (text, html, json, markdown, docx, odt, pdf or events)",
            ""};
    }
    return *format;
}

formats::Paper PaperNamed(const std::string& name) {
    const auto paper = formats::ParsePaper(name);
    if (!paper) {
        throw Failure{FailureKind::Argument, 0, "unknown paper '" + name + "' (letter or a4)", ""};
    }
    return *paper;
}

formats::LineEnds LineEndsNamed(const std::string& name) {
    const auto mode = formats::ParseLineEnds(name);
    if (!mode) {
        throw Failure{FailureKind::Argument, 0,
                      "unknown line_ends '" + name + "' (auto, join, space or newline)", ""};
    }
    return *mode;
}

Failure FailureOf(const convert::Converted& converted, const std::string& name) {
    // There is no default label, so a compiler can warn when a new kind is not handled.
    switch (converted.failure) {
        case convert::FailureKind::Open:
        case convert::FailureKind::Read:
            return FileFailure(converted.error, converted.message, name);
        case convert::FailureKind::NotFft:
            return Failure{FailureKind::NotFft, 0, converted.message, name, converted.otherShare};
        case convert::FailureKind::CodePage:
            // The file is left empty because the argument is at fault, not the input.
            return Failure{FailureKind::Argument, 0, converted.message, ""};
        case convert::FailureKind::IsInput:
            return Failure{FailureKind::Argument, 0, converted.message, ""};
        case convert::FailureKind::Output:
        case convert::FailureKind::Changed:
            return Failure{FailureKind::File, converted.error, converted.message, name};
        case convert::FailureKind::None:
        case convert::FailureKind::Module: break;
    }
    return Failure{FailureKind::Module, 0, converted.message, name};
}

std::string ReasonOf(const Failure& failure) {
    const std::string& message = failure.message;
    const std::string quoted = "'" + failure.file + "'";
    // "... 'FILE': reason", or "'FILE' reason"
    const size_t named = message.find(quoted + ": ");
    // For "cannot open 'a.fft': Permission denied" the quoted name is 7 long and found at 12, so
    // the reason starts at 12 + 7 + 2 = 21. Searching for the whole name keeps a colon inside it
    // from cutting the reason short.
    if (named != std::string::npos) return message.substr(named + quoted.size() + 2);
    if (message.starts_with(quoted + " ")) return message.substr(quoted.size() + 1);
    return message;
}

std::string Convert(const convert::ConversionOptions& options, const convert::Input& input,
                    formats::ByteSink& sink, const std::atomic<bool>* stop, bool* stopped) {
    convert::Converted converted = convert::Convert(
        input, convert::Output{{}, &sink, convert::Output::Role::Caller}, options, stop);
    // Set before the throw, so the caller can read it after a failure too.
    if (stopped != nullptr) *stopped = converted.stopped;
    if (!converted.ok) throw FailureOf(converted, input.name);
    return std::move(converted.warning);
}

std::string ConvertToPath(const convert::ConversionOptions& options, const convert::Input& input,
                          const std::string& output, const std::atomic<bool>* stop) {
    std::string message;
    // Checked first, so a missing folder is reported before any conversion work.
    if (const int error = convert::OutputFolderError(output, message); error != 0) {
        throw FileFailure(error, message, output);
    }
    convert::Converted converted = convert::Convert(input, convert::Output{output}, options, stop);
    // Must come before the general test below: FailureOf would name the input and leave the errno
    // unsorted into its kind.
    if (converted.failure == convert::FailureKind::Output) {
        throw FileFailure(converted.error, converted.message, output);
    }
    if (!converted.ok) throw FailureOf(converted, input.name);
    return std::move(converted.warning);
}

uint64_t InputSize(const convert::Input& input) {
    if (input.path.empty()) return input.bytes.size();
    struct stat st {};
    // A failed stat is not reported, as 0 only means the size is unknown.
    if (::stat(input.path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return 0;
    return static_cast<uint64_t>(st.st_size);
}

size_t ExpectedOutputSize(const convert::ConversionOptions& options, uint64_t inputSize) {
    if (options.format != formats::Format::Text) return 0;
    // Adds a sixteenth as slack: 1600 bytes give 1700, and fewer than 16 add nothing.
    return static_cast<size_t>(inputSize + inputSize / 16);
}

std::string ConvertToString(const convert::ConversionOptions& options,
                            const convert::Input& input) {
    std::string text;
    // Room from the start saves copying the result as it grows.
    text.reserve(ExpectedOutputSize(options, InputSize(input)));
    StringSink sink(text);
    Convert(options, input, sink);
    return text;
}

Looks LooksLikeFft(std::string_view bytes) {
    const host::Recognition recognition = host::RecogniseFft(
        std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return Looks{recognition.looksLikeFft, recognition.otherShare};
}

Looks LooksLikeFftFile(const std::string& path) {
    host::Recognition recognition;
    const convert::Converted looked =
        convert::Recognise(convert::Input{path, {}, path}, recognition);
    // The recognition is read only after this test has passed.
    if (!looked.ok) throw FailureOf(looked, path);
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
