// The Python package's native core, without an interpreter: conversions from
// many threads at once, streamed events, output files and the failure each
// bad input or argument gives.
#include "python/src/conversion.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "python/src/event_stream.h"

namespace fft::python {
namespace {

namespace fs = std::filesystem;

const std::string kSample = std::string(FFT_SOURCE_DIR) + "/samples/sample.fft";

using Request = convert::ConversionOptions;
using Source = convert::Input;

Request RequestFor(formats::Format format, formats::LineEnds lineEnds) {
    Request request = PackageOptions();
    request.module = FFT_MODULE_PATH;
    request.format = format;
    request.lineEnds = lineEnds;
    return request;
}

// The first field is a path to read and the second holds bytes in memory; sources made from bytes
// leave the path empty. The third repeats the path here, where in-memory sources put "<bytes>".
Source PathSource(const std::string& path) { return Source{path, {}, path}; }

// The package's convert_to_file: the library's, from a path.
convert::Converted ToFile(const Request& request, const std::string& input,
                          const std::string& output) {
    return convert::ConvertToFile(PathSource(input), output, request);
}

// Next gives an empty optional at the end of the stream, which ends the loop, so the result is the
// joined text of the chunks and can be compared with that of ConvertToString.
std::string Streamed(const Request& request, const Source& source) {
    EventStream stream(request, source);
    std::string all;
    while (const auto chunk = stream.Next()) all += *chunk;
    return all;
}

// Binary mode keeps the bytes as they are. A file that cannot be opened reads as an empty string.
std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

class TempDir {
   public:
    TempDir() {
        // mkdtemp replaces the six X characters in place, so the template has to be a writable
        // array and not a string literal.
        char name[] = "/tmp/fftpython-XXXXXX";
        path_ = ::mkdtemp(name);
    }
    ~TempDir() { fs::remove_all(path_); }
    const fs::path& path() const { return path_; }

   private:
    fs::path path_;
};

// The line-end option is process-wide and read when a session starts:
// conversions asking for different modes at once must each get their own.
TEST(PythonConversion, ThreadsMixingLineEndModesGiveTheResultsOfOne) {
    struct Job {
        formats::Format format;
        formats::LineEnds lineEnds;
        bool streamed;
    };
    std::vector<Job> jobs;
    for (const auto mode :
         {formats::LineEnds::Join, formats::LineEnds::Space, formats::LineEnds::Newline}) {
        jobs.push_back({formats::Format::Text, mode, false});
        jobs.push_back({formats::Format::Events, mode, false});
        jobs.push_back({formats::Format::Events, mode, true});
    }
    // The expected results come from one thread before the others start. Streamed jobs are
    // converted to a string here too, so the test also requires a stream to give the same text as
    // a plain conversion.
    std::vector<std::string> alone;
    for (const Job& job : jobs) {
        alone.push_back(ConvertToString(RequestFor(job.format, job.lineEnds), PathSource(kSample)));
    }
    // Jobs come in threes per mode, so 1 and 4 are the events of Join and Space. If they were
    // equal, a thread given the wrong one of these modes would go unnoticed.
    ASSERT_NE(alone[1], alone[4]);  // join and space differ in their calls

    constexpr int kThreads = 12;
    // The inner vectors all exist before the threads start, and each thread appends only to its
    // own, so no lock is needed.
    std::vector<std::vector<std::string>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is captured by value because the loop changes it; the rest is captured by reference
        // and outlives the threads, which are joined below.
        threads.emplace_back([&, t] {
            for (int round = 0; round < 4; ++round) {
                for (size_t i = 0; i < jobs.size(); ++i) {
                    // The start is shifted by the thread number so that different modes run side
                    // by side: thread 4 runs jobs 4 to 8, then 0 to 3.
                    const Job& job = jobs[(i + static_cast<size_t>(t)) % jobs.size()];
                    const Request request = RequestFor(job.format, job.lineEnds);
                    seen[t].push_back(job.streamed ? Streamed(request, PathSource(kSample))
                                                   : ConvertToString(request, PathSource(kSample)));
                }
            }
        });
    }
    for (auto& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) {
        for (size_t k = 0; k < seen[t].size(); ++k) {
            // Undoes the shift: result 14 of thread 4 is place 5 of its second round, and (5 + 4)
            // % 9 = 0, so it is compared with job 0.
            const size_t i = (k % jobs.size() + static_cast<size_t>(t)) % jobs.size();
            ASSERT_EQ(seen[t][k], alone[i]) << "thread " << t << ", job " << i;
        }
    }
}

TEST(PythonConversion, AStreamLeftEarlyLetsItsProducerFinish) {
    // 4 MiB of letters: about 40 MiB of event lines, far beyond the queue.
    const std::string letters(size_t{4} << 20, '\xC1');
    auto stream =
        std::make_unique<EventStream>(RequestFor(formats::Format::Events, formats::LineEnds::Space),
                                      Source{"", letters, "<bytes>"});
    const auto first = stream->Next();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->rfind("user 0x00000001 0x46465443\n", 0), 0U);
    EXPECT_EQ(first->back(), '\n');  // chunks hold whole lines
    stream.reset();                  // returns once the producer has run out
}

// A reader that leaves early stops the producer: the module reads no more
// of the document (64 MiB of letters, some 600 MiB of event lines) and the
// stream ends. A document over before the reader left is not cut short.
TEST(PythonConversion, ClosingAStreamStopsItsDocument) {
    const std::string letters(size_t{64} << 20, '\xC1');
    const Request events = RequestFor(formats::Format::Events, formats::LineEnds::Space);
    for (const bool fromFile : {false, true}) {
        TempDir dir;
        const std::string path = (dir.path() / "letters.fft").string();
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before the EventStream reads it.
        if (fromFile) std::ofstream(path, std::ios::binary) << letters;
        EventStream stream(events, fromFile ? PathSource(path) : Source{"", letters, "<bytes>"});
        ASSERT_TRUE(stream.Next().has_value());
        stream.Close();
        EXPECT_TRUE(stream.cutShort()) << (fromFile ? "file" : "bytes");
        EXPECT_FALSE(stream.Next().has_value());
        stream.Close();  // a second close does nothing
    }

    EventStream whole(events, PathSource(kSample));
    std::string all;
    while (const auto chunk = whole.Next()) all += *chunk;
    // The loop has already reached the end, so Close finds nothing to stop and cutShort stays
    // false.
    whole.Close();
    EXPECT_FALSE(whole.cutShort());
    EXPECT_EQ(all, Streamed(events, PathSource(kSample)));
}

TEST(PythonConversion, AnOutputFileIsWrittenWholeOrNotAtAll) {
    TempDir dir;
    const Request request = RequestFor(formats::Format::Text, formats::LineEnds::Space);
    const fs::path good = dir.path() / "out" / "sample.txt";
    const convert::Converted converted = ToFile(request, kSample, good.string());
    ASSERT_TRUE(converted.ok) << converted.message;
    EXPECT_EQ(ReadAll(good), ConvertToString(request, PathSource(kSample)));
    EXPECT_EQ(converted.bytes, fs::file_size(kSample));

    const fs::path ascii = dir.path() / "memo.fft";
    std::ofstream(ascii) << "A memo that came over in text mode.\n";
    const convert::Converted refused = ToFile(request, ascii.string(), (dir.path() / "memo.txt"));
    EXPECT_FALSE(refused.ok);
    EXPECT_NE(refused.message.find("memo.fft' does not look like Final-Form Text"),
              std::string::npos);
    EXPECT_FALSE(fs::exists(dir.path() / "memo.txt"));

    const convert::Converted itself = ToFile(request, ascii.string(), ascii.string());
    EXPECT_FALSE(itself.ok);
    EXPECT_NE(itself.message.find("is the input"), std::string::npos);
    EXPECT_EQ(ReadAll(ascii), "A memo that came over in text mode.\n");

    // An empty name is a file that cannot be written, not a stream.
    const convert::Converted unnamed = ToFile(request, kSample, "");
    EXPECT_FALSE(unnamed.ok);
    EXPECT_EQ(unnamed.message, "cannot write '': No such file or directory");
}

TEST(PythonConversion, EachBadInputOrArgumentHasItsKind) {
    TempDir dir;
    const std::string ascii = "A memo that came over in text mode.\n";
    struct Case {
        const char* what;
        Request request;
        Source source;
        FailureKind kind;
        const char* words;
    };
    Request text = RequestFor(formats::Format::Text, formats::LineEnds::Space);
    // The variants copy the good request and change one field, so that their failures can be
    // traced to that field.
    Request badPage = text;
    badPage.codePage = 99999;
    Request noModule = text;
    noModule.module = (dir.path() / "libnone.so").string();
    const std::string missing = (dir.path() / "missing.fft").string();
    const std::vector<Case> cases = {
        {"missing", text, PathSource(missing), FailureKind::FileNotFound, "missing.fft"},
        {"folder", text, PathSource(dir.path().string()), FailureKind::IsDirectory,
         "Is a directory"},
        {"ascii", text, Source{"", ascii, "<bytes>"}, FailureKind::NotFft, "force=True"},
        {"code page", badPage, PathSource(kSample), FailureKind::Argument, "99999"},
        {"module", noModule, PathSource(kSample), FailureKind::Module, "libnone.so"},
        // A regular file whose reads fail, at its very start.
        {"unreadable", text, PathSource("/proc/self/mem"), FailureKind::File,
         "cannot read '/proc/self/mem': Input/output error"},
    };
    for (const Case& c : cases) {
        try {
            ConvertToString(c.request, c.source);
            // Reached only when nothing was thrown. ADD_FAILURE records the case without leaving
            // the loop, so the later cases still run.
            ADD_FAILURE() << c.what << ": converted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.kind, c.kind) << c.what;
            EXPECT_NE(failure.message.find(c.words), std::string::npos)
                << c.what << ": " << failure.message;
        }
    }
}

}  // namespace
}  // namespace fft::python
