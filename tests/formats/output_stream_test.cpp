// The output stream over its byte sinks: the first failure is kept and
// nothing more reaches the sink after it, characters put from a glyph table
// arrive whole, and a spool given the stream's
// bytes hands back exactly those bytes, in order, whether it kept them in
// memory or spilled them to its file.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/output/byte_sink.h"
#include "formats/output/output_stream.h"
#include "formats/output/spool_file.h"

namespace fft::formatstest {
namespace {

// Records what reaches it; the write numbered failWrite (from 1) and every
// Flush when failFlush is set answer with their errno.
class ScriptedSink : public formats::ByteSink {
   public:
    ScriptedSink(int failWrite, int failFlush) : failWrite_(failWrite), failFlush_(failFlush) {}
    int Write(std::string_view bytes) override {
        ++writes;
        if (writes == failWrite_) return ENOSPC;
        bytes_.append(bytes);
        return 0;
    }
    int Flush() override {
        ++flushes;
        return failFlush_;
    }
    int writes = 0;
    int flushes = 0;
    const std::string& bytes() const { return bytes_; }

   private:
    int failWrite_;
    int failFlush_;
    std::string bytes_;
};

constexpr size_t kBuffer = 1 << 15;  // what the stream holds before it writes

struct FailureCase {
    const char* name;
    std::vector<size_t> pieces;  // sizes of the Write calls, in order
    int failWrite;               // 0: no write fails
    int failFlush;               // errno of Flush, 0: it succeeds
    int expectedError;
    size_t expectedBytes;  // what reached the sink
    int expectedWrites;
    int expectedFlushes;
};

class OutputStreamFailures : public ::testing::TestWithParam<FailureCase> {};

TEST_P(OutputStreamFailures, FirstIsKeptNothingFollows) {
    const FailureCase& c = GetParam();
    ScriptedSink sink(c.failWrite, c.failFlush);
    {
        formats::OutputStream out(sink);
        for (const size_t size : c.pieces) out.Write(std::string(size, 'x'));
        EXPECT_EQ(out.Finish(), c.expectedError == 0);
        EXPECT_EQ(out.error(), c.expectedError);
        out.Write("after");  // dropped once failed; kept (unflushed) otherwise
    }
    EXPECT_EQ(sink.bytes().size(), c.expectedBytes + (c.expectedError == 0 ? 5 : 0));
    EXPECT_EQ(sink.writes, c.expectedWrites + (c.expectedError == 0 ? 1 : 0));
    EXPECT_EQ(sink.flushes, c.expectedFlushes);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, OutputStreamFailures,
    ::testing::Values(FailureCase{"AllWritten", {10, kBuffer, 7}, 0, 0, 0, 10 + kBuffer + 7, 3, 1},
                      // The first buffer full fails: the rest never reaches the sink and
                      // the sink is not flushed.
                      FailureCase{
                          "BufferedWriteFails", {kBuffer, kBuffer, 3}, 1, 0, ENOSPC, 0, 1, 0},
                      // A piece larger than the buffer goes straight through; its failure
                      // stops the buffered bytes after it.
                      FailureCase{"DirectWriteFails", {5, 2 * kBuffer, 9}, 2, 0, ENOSPC, 5, 2, 0},
                      // Every byte was taken, but handing them on failed.
                      FailureCase{"FlushFails", {100}, 0, EPIPE, EPIPE, 100, 1, 1}),
    [](const auto& param) { return std::string(param.param.name); });

// The text a message gives for the stream's failure is the first one's:
// its reason when it came with one, else its errno's text.
TEST(OutputStream, TheFirstFailureGivesTheErrorText) {
    struct TextCase {
        const char* name;
        std::function<void(formats::OutputStream&)> fail;
        int error;
        std::string text;
    };
    const TextCase cases[] = {
        {"none", [](formats::OutputStream&) {}, 0, ""},
        {"with a reason",
         [](formats::OutputStream& out) {
             out.Fail(EPIPE, "the first");
             out.Fail(EIO, "the second");
         },
         EPIPE, "the first"},
        {"without one",
         [](formats::OutputStream& out) {
             out.Fail(ENOSPC);
             out.Fail(EIO, "the second");
         },
         ENOSPC, std::strerror(ENOSPC)},
        {"a reason with errno 0", [](formats::OutputStream& out) { out.Fail(0, "why"); }, EIO,
         "why"},
    };
    for (const TextCase& c : cases) {
        ScriptedSink sink(0, 0);
        formats::OutputStream out(sink);
        c.fail(out);
        EXPECT_EQ(out.error(), c.error) << c.name;
        EXPECT_EQ(out.ErrorText(), c.text) << c.name;
    }
}

// Bytes through a stream into a spool, past its memory into its file and
// with a piece larger than the stream's buffer, come back the same.
TEST(SpoolSink, HandsBackTheStreamsBytesInOrder) {
    std::string expected;
    for (size_t i = 0; expected.size() < formats::SpoolFile::kMemoryLimit + 3 * kBuffer; ++i) {
        expected += std::to_string(i) + (i % 97 == 0 ? std::string(kBuffer + 1, 'L') : ",");
    }
    formats::SpoolFile spool;
    {
        formats::OutputStream in(spool);
        for (size_t at = 0; at < expected.size(); at += 1000) {
            in.Write(std::string_view(expected).substr(at, 1000));
        }
        in.Write(std::string(2 * kBuffer, 'D'));
        ASSERT_TRUE(in.Finish());
    }
    expected += std::string(2 * kBuffer, 'D');
    ScriptedSink copy(0, 0);
    formats::OutputStream out(copy);
    ASSERT_TRUE(spool.CopyTo(out));
    ASSERT_TRUE(out.Finish());
    EXPECT_EQ(copy.bytes(), expected);
}

// Where the output goes when a spool is copied into it: the spool's file
// reaches a stdio stream by a copy in the kernel where the stream's
// descriptor takes one, and by reading and writing where it has none.
struct CopyTarget {
    const char* name;
    // Opens the stream the output goes to; read() gives back what reached it.
    std::function<std::FILE*()> open;
    std::function<std::string(std::FILE*)> read;
};

std::string ReadAll(int fd) {
    std::string bytes;
    char piece[4096];
    for (ssize_t got; (got = ::read(fd, piece, sizeof piece)) > 0;) bytes.append(piece, got);
    return bytes;
}

// A spool with a small memory, so that it spills many times, given pieces
// shorter than its memory, as long and longer, comes back whole and in
// place between what the stream had before it and what follows, into every
// kind of stream.
TEST(SpoolSink, CopiesItsFileIntoEveryKindOfStreamInPlace) {
    constexpr size_t kMemory = 256;
    std::string spooled;
    for (size_t i = 0; spooled.size() < 20 * kMemory; ++i) {
        const size_t sizes[] = {1, 100, kMemory - 1, kMemory, kMemory + 1, 3 * kMemory};
        spooled += std::string(sizes[i % 6], static_cast<char>('a' + i % 26));
    }
    int pipeEnds[2] = {-1, -1};
    char* memory = nullptr;
    size_t memorySize = 0;
    const std::vector<CopyTarget> targets = {
        {"a regular file", [] { return std::tmpfile(); },
         [](std::FILE* f) {
             std::fflush(f);
             ::lseek(::fileno(f), 0, SEEK_SET);
             return ReadAll(::fileno(f));
         }},
        {"a pipe",
         [&] {
             EXPECT_EQ(::pipe(pipeEnds), 0);
             return ::fdopen(pipeEnds[1], "w");
         },
         [&](std::FILE* f) {
             std::fclose(f);
             const std::string bytes = ReadAll(pipeEnds[0]);
             ::close(pipeEnds[0]);
             return bytes;
         }},
        {"a stream with no descriptor", [&] { return ::open_memstream(&memory, &memorySize); },
         [&](std::FILE* f) {
             std::fclose(f);
             std::string bytes(memory, memorySize);
             std::free(memory);
             return bytes;
         }},
    };
    for (const CopyTarget& target : targets) {
        formats::SpoolFile spool(kMemory);
        for (size_t at = 0; at < spooled.size();) {
            const size_t piece = std::min(spooled.size() - at, 1 + at % (2 * kMemory));
            ASSERT_EQ(spool.Write(std::string_view(spooled).substr(at, piece)), 0);
            at += piece;
        }
        std::FILE* file = target.open();
        ASSERT_NE(file, nullptr) << target.name;
        {
            formats::FileSink sink(file);
            formats::OutputStream out(sink);
            out.Write("before,");
            ASSERT_TRUE(spool.CopyTo(out)) << target.name;
            out.Write(",after");
            ASSERT_TRUE(out.Finish()) << target.name;
        }
        const bool closes = std::string_view(target.name) != "a regular file";
        EXPECT_EQ(target.read(file), "before," + spooled + ",after") << target.name;
        if (!closes) std::fclose(file);
    }
}

// What a spool's file holds is compressed: text like a document's json
// takes a fraction of its size there, and bytes that do not compress (a
// pseudo-random run) come back as exactly, both reused after a copy.
TEST(SpoolSink, ItsFileHoldsTheBytesCompressed) {
    constexpr size_t kMemory = 64 * 1024;
    std::string text;
    for (size_t i = 0; text.size() < 40 * kMemory; ++i) {
        text += "{\"page\":" + std::to_string(i / 50) + ",\"text\":\"word " + std::to_string(i % 997) +
                "\"},";
    }
    std::string noise(8 * kMemory, '\0');
    uint32_t state = 1;
    for (char& c : noise) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>(state >> 24);
    }
    struct Case {
        const char* name;
        const std::string& bytes;
        double mostShare;  // of the bytes spilled that the file may take
    };
    const Case cases[] = {{"Text", text, 0.25}, {"Noise", noise, 1.01}};
    formats::SpoolFile spool(kMemory);
    for (const Case& c : cases) {
        for (int round = 0; round < 2; ++round) {
            for (size_t at = 0; at < c.bytes.size(); at += 5000) {
                ASSERT_EQ(spool.Write(std::string_view(c.bytes).substr(at, 5000)), 0) << c.name;
            }
            ScriptedSink copy(0, 0);
            formats::OutputStream out(copy);
            ASSERT_TRUE(spool.CopyTo(out)) << c.name;
            ASSERT_TRUE(out.Finish()) << c.name;
            EXPECT_TRUE(copy.bytes() == c.bytes) << c.name << " round " << round;
            // All but the last piece went into the file.
            EXPECT_GT(spool.spilled(), c.bytes.size() - kMemory) << c.name;
            EXPECT_GT(spool.fileSize(), 0u) << c.name;
            EXPECT_LE(static_cast<double>(spool.fileSize()),
                      c.mostShare * static_cast<double>(spool.spilled()))
                << c.name;
        }
    }
}

// A file shorter than the size asked for fails the copy with EIO, through
// the generic sink's reading and through a stream's kernel copy alike.
TEST(SpoolSink, AFileShorterThanAskedFailsWithEio) {
    std::FILE* from = std::tmpfile();
    ASSERT_NE(from, nullptr);
    ASSERT_EQ(::write(::fileno(from), "12345", 5), 5);
    ScriptedSink generic(0, 0);
    EXPECT_EQ(generic.WriteFromFile(::fileno(from), 9), EIO);
    EXPECT_EQ(generic.bytes(), "12345");
    std::FILE* to = std::tmpfile();
    ASSERT_NE(to, nullptr);
    formats::FileSink sink(to);
    EXPECT_EQ(sink.WriteFromFile(::fileno(from), 9), EIO);
    std::fclose(to);
    std::fclose(from);
}

// Characters from a glyph table are copied eight bytes at a time with only
// their own bytes kept: glyphs of every length, from empty to seven, put
// across many buffer ends and between other writes, give exactly their
// text, and a glyph is never cut at a buffer end.
TEST(OutputStream, GlyphsGiveExactlyTheirBytesAcrossBufferEnds) {
    const std::vector<formats::Glyph> glyphs = {
        formats::Glyph::Of("a"),        formats::Glyph::Of(""),
        formats::Glyph::Of("\xC3\xA9"), formats::Glyph::Of("\xE2\x80\x87"),
        formats::Glyph::Of("&quot;"),   formats::Glyph::Of("\xF0\x9F\x98\x80"),
        formats::Glyph::Of("&#39;"),    formats::Glyph::Of("1234567"),
    };
    std::string expected;
    ScriptedSink sink(0, 0);
    {
        formats::OutputStream out(sink);
        for (size_t i = 0; expected.size() < 5 * kBuffer; ++i) {
            const formats::Glyph& glyph = glyphs[(i * 5 + i / 7) % glyphs.size()];
            out.Put(glyph);
            expected += glyph.view();
            if (i % 1009 == 0) {
                out.Write("|");
                expected += '|';
            }
        }
        ASSERT_TRUE(out.Finish());
    }
    EXPECT_EQ(sink.bytes(), expected);
    EXPECT_GE(sink.writes, 5);
}

}  // namespace
}  // namespace fft::formatstest
