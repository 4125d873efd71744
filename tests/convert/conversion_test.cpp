// One conversion for every front end, through the real module: a file and
// the same bytes convert alike, into a sink or a file; the module's
// process-wide options are each instance's own, whatever other threads
// ask for at once; a failed sink is told as what it stands for; a stopped
// document is abandoned.
#include "convert/conversion.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "tests/convert/test_folder.h"

namespace fft::converttest {
namespace {

// Converts the sample document with varied options and compares whole outputs, not parts of them.
// OptionsFor builds the settings, and ConvertedText runs one conversion into a StringSink and
// hands back its bytes, which a test holds against those of another run. The failure and stop
// tests call Convert directly, because they look at the returned result: its kind, error number,
// message and stopped flag.
const std::string kSample = std::string(FFT_SOURCE_DIR) + "/samples/sample.fft";

class StringSink final : public formats::ByteSink {
   public:
    int Write(std::string_view bytes) override {
        text.append(bytes);
        return 0;
    }
    std::string text;
};

// A sink that refuses each write by returning an errno value where StringSink returns 0. The same
// number is expected back in the conversion's error, and its text at the end of the message.
class FullSink final : public formats::ByteSink {
   public:
    int Write(std::string_view) override { return ENOSPC; }
};

std::string ReadAll(const std::string& path) {
    // Binary, so that the size and the comparisons are of the exact bytes. A file that cannot be
    // opened reads as an empty string, not as a failure.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

convert::ConversionOptions OptionsFor(formats::Format format, formats::LineEnds lineEnds,
                                      std::optional<uint32_t> bufferKb = std::nullopt) {
    convert::ConversionOptions options;
    options.module = FFT_MODULE_PATH;
    options.format = format;
    options.lineEnds = lineEnds;
    options.bufferKb = bufferKb;
    // Tied to the buffer size so that options asking for one also give different events; the
    // thread test needs that difference to tell the two apart.
    options.stopAtBreaks = bufferKb.has_value();
    return options;
}

std::string ConvertedText(const convert::Input& input, const convert::ConversionOptions& options) {
    StringSink sink;
    const convert::Converted converted =
        convert::Convert(input, convert::Output{{}, &sink, convert::Output::Role::Caller}, options);
    // EXPECT rather than ASSERT, which cannot be used in a function that returns a value. After a
    // failure the caller still gets whatever reached the sink.
    EXPECT_TRUE(converted.ok) << converted.message;
    return sink.text;
}

TEST(Conversion, AFileAndItsBytesConvertAlikeToASinkOrAFile) {
    Folder folder;
    const std::string bytes = ReadAll(kSample);
    for (const auto format : {formats::Format::Text, formats::Format::Json, formats::Format::Events,
                              formats::Format::Docx}) {
        const auto options = OptionsFor(format, formats::LineEnds::Space);
        // An input is a path, bytes and a name. The name is the same for both sources, so the two
        // calls differ only in where the bytes come from.
        const std::string fromFile = ConvertedText({kSample, {}, "sample.fft"}, options);
        EXPECT_FALSE(fromFile.empty());
        EXPECT_EQ(ConvertedText({{}, bytes, "sample.fft"}, options), fromFile)
            << formats::FormatName(format);
        const std::string output = folder / ("out/" + std::string(formats::FormatName(format)));
        const convert::Converted written =
            convert::ConvertToFile({kSample, {}, "sample.fft"}, output, options);
        ASSERT_TRUE(written.ok) << written.message;
        // The count is of input bytes taken, not of output written, so it is the same for each
        // format.
        EXPECT_EQ(written.bytes, bytes.size());
        if (format != formats::Format::Docx) {  // a package holds the time it was made
            EXPECT_EQ(ReadAll(output), fromFile) << formats::FormatName(format);
        }
    }
}

// Line ends and the buffer size are options of the whole process, read
// when an instance starts: conversions asking for others at once must
// each get their own.
TEST(Conversion, ThreadsMixingModuleOptionsGiveTheResultsOfOne) {
    std::vector<convert::ConversionOptions> asked;
    for (const auto mode :
         {formats::LineEnds::Join, formats::LineEnds::Space, formats::LineEnds::Newline}) {
        // The buffer size varies fastest: entries 0 and 1 are Join without and with a 1 KB buffer,
        // 2 and 3 Space, 4 and 5 Newline. The assertions on alone below rely on this order.
        for (const std::optional<uint32_t> kb : {std::optional<uint32_t>(), std::optional(1u)}) {
            asked.push_back(OptionsFor(formats::Format::Events, mode, kb));
        }
    }
    const convert::Input input{kSample, {}, "sample.fft"};
    std::vector<std::string> alone;
    // The references are made one after another before any thread starts, so no other conversion
    // can disturb them.
    for (const auto& options : asked) alone.push_back(ConvertedText(input, options));
    ASSERT_NE(alone[0], alone[2]);  // join and space differ in their calls
    ASSERT_NE(alone[0], alone[1]);  // so do reads with and without stops

    constexpr size_t kThreads = 12;
    // Sized before the threads start, and each thread appends only to its own element, so no lock
    // is needed.
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (size_t t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (size_t round = 0; round < 3 * asked.size(); ++round) {
                // Each thread starts at another entry, so neighbours ask for different options at
                // the same time. With 6 entries, thread 1 takes 1, 2, 3, 4, 5, 0 and so on for 18
                // rounds; the check after the join uses the same index.
                seen[t].push_back(ConvertedText(input, asked[(round + t) % asked.size()]));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (size_t t = 0; t < kThreads; ++t) {
        for (size_t round = 0; round < seen[t].size(); ++round) {
            EXPECT_EQ(seen[t][round], alone[(round + t) % asked.size()])
                << "thread " << t << ", round " << round;
        }
    }
}

TEST(Conversion, AFailedSinkIsToldAsWhatItStandsFor) {
    const auto options = OptionsFor(formats::Format::Text, formats::LineEnds::Space);
    const convert::Input input{kSample, {}, "sample.fft"};
    FullSink full;
    // The sink and input stay the same between calls, so only the role can change the message.
    const auto failed = [&](convert::Output::Role role) {
        const convert::Converted converted =
            convert::Convert(input, convert::Output{{}, &full, role}, options);
        EXPECT_FALSE(converted.ok);
        EXPECT_EQ(converted.failure, convert::FailureKind::Output);
        EXPECT_EQ(converted.error, ENOSPC);
        return converted.message;
    };
    EXPECT_EQ(failed(convert::Output::Role::StandardOutput),
              "cannot write standard output: No space left on device");
    EXPECT_EQ(failed(convert::Output::Role::Caller),
              "cannot write the output of 'sample.fft': No space left on device");
    // Searching backwards from position 0 can match only at the start, so this tests the prefix
    // and leaves the rest of the message open.
    EXPECT_EQ(failed(convert::Output::Role::Held).rfind("cannot convert 'sample.fft': ", 0), 0u);
}

// Stopped, the document is abandoned, not finished: an office package,
// streamed, is never ended by its central directory (a sink has the parts
// written so far), an output file never put in place.
TEST(Conversion, AStoppedDocumentIsAbandoned) {
    // Already set before the conversion begins, so the outcome does not depend on timing.
    const std::atomic<bool> stop{true};
    const convert::Input input{kSample, {}, "sample.fft"};
    for (const auto format : {formats::Format::Docx, formats::Format::Odt}) {
        StringSink sink;
        const convert::Converted converted = convert::Convert(
            input, convert::Output{{}, &sink, convert::Output::Role::Caller},
            OptionsFor(format, formats::LineEnds::Space), &stop);
        // A stop is not a failure: ok stays true, and stopped alone tells the document is
        // incomplete.
        EXPECT_TRUE(converted.ok && converted.stopped) << converted.message;
        EXPECT_EQ(sink.text.find("PK\x05\x06"), std::string::npos);
    }
    for (const auto format : {formats::Format::Text, formats::Format::Docx}) {
        Folder folder;
        const convert::Converted converted = convert::Convert(
            input, convert::Output{folder / "out"}, OptionsFor(format, formats::LineEnds::Space),
            &stop);
        EXPECT_TRUE(converted.ok && converted.stopped) << converted.message;
        // A new folder for each format, so a file left by one could not be blamed on the other.
        // Neither the output nor a partial file under another name may remain.
        EXPECT_TRUE(folder.Names().empty());
    }
}

TEST(Conversion, EachFailureHasItsKind) {
    Folder folder;
    const std::string text = folder.Put("memo.fft", "A memo that came over in text mode.\n");
    const auto options = OptionsFor(formats::Format::Text, formats::LineEnds::Space);
    StringSink sink;
    // Takes the options as a parameter because the last two cases each spoil one setting in a
    // copy, leaving the rest valid.
    const auto kindOf = [&](const convert::Input& input, const convert::ConversionOptions& o) {
        const convert::Converted converted =
            convert::Convert(input, convert::Output{{}, &sink, convert::Output::Role::Caller}, o);
        EXPECT_FALSE(converted.ok) << input.name;
        return std::pair(converted.failure, converted.error);
    };
    EXPECT_EQ(kindOf({folder / "missing.fft", {}, "missing.fft"}, options),
              std::pair(convert::FailureKind::Open, ENOENT));
    // The empty name stands for the folder itself, which exists but cannot be read as a document.
    EXPECT_EQ(kindOf({folder / "", {}, "folder"}, options),
              std::pair(convert::FailureKind::Open, EISDIR));
    // This file opens, so it is refused for its content. From here on only the kind is compared,
    // not the error number.
    EXPECT_EQ(kindOf({text, {}, "memo.fft"}, options).first, convert::FailureKind::NotFft);
    auto badPage = options;
    badPage.codePage = 99999;
    EXPECT_EQ(kindOf({kSample, {}, "sample.fft"}, badPage).first, convert::FailureKind::CodePage);
    auto noModule = options;
    noModule.module = folder / "libnone.so";
    EXPECT_EQ(kindOf({kSample, {}, "sample.fft"}, noModule).first, convert::FailureKind::Module);
    // All the cases share this sink, so one check shows that none wrote output before it failed.
    EXPECT_TRUE(sink.text.empty());
}

}  // namespace
}  // namespace fft::converttest
