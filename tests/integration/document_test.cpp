// Whole documents driven through the reference host library over the real
// module and real files: event sequences, stops and resumption at recorded
// positions, both host-file modes, the buffer option and many sessions.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <stdexcept>
#include <thread>

#include "event_sink.h"
#include "events/event_format.h"
#include "fftut.h"
#include "helpers.h"
#include "host/host_file.h"
#include "host/module.h"
#include "host/session.h"

namespace fft::integration {
namespace {

using ::testing::ElementsAreArray;
using ::testing::HasSubstr;

class Documents : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string error;
        module_ = host::Module::Load(kModulePath, error);
        ASSERT_NE(module_, nullptr) << error;
        straysBefore_ = host::StrayCalls();
    }
    void TearDown() override {
        // Every routine call named a live session.
        EXPECT_EQ(host::StrayCalls(), straysBefore_);
        UTSetGlobalOption(FFT_OPTION_BUFFER_KB, nullptr, 0);
    }

    std::unique_ptr<host::PosixHostFile> OpenFile(const std::string& path, bool offer64 = true) {
        std::string error;
        auto file = host::PosixHostFile::Open(path, offer64, error);
        EXPECT_NE(file, nullptr) << error;
        return file;
    }

    // The lines fftconv would print for the document at path.
    std::vector<std::string> Events(const std::string& path, bool offer64 = true,
                                    bool stopAtBreaks = false) {
        auto file = OpenFile(path, offer64);
        if (!file) return {};
        std::vector<std::string> lines;
        std::string error;
        EXPECT_TRUE(RunEvents(*module_, file->file(), {.stopAtBreaks = stopAtBreaks}, lines, error))
            << error;
        return lines;
    }

    std::unique_ptr<host::Module> module_;
    uint64_t straysBefore_ = 0;
};

// A tab stop at column 10; text with a held tab and a held space; a
// paragraph break; attribute 2 switched on between a space and a word.
const std::vector<uint8_t> kSmallDocument = {
    0x2B, 0xD2, 0x06, 0x01, 0x00, 0x00, 0x00, 0x0B,  // definition: one stop
    0xC1, 0x05, 0xC2, 0x0D,                          // A tab B, carriage return
    0xC3, 0x40, 0x2B, 0xD1, 0x02, 0x8A, 0xC4,        // C space (attribute 2 on) D
};

const std::vector<std::string> kSmallDocumentStart = {
    "user 0x00000001 0x46465443",
    "open -> 0 type 120 charset 0x40250100 name \"IBM DCA/Final Form Text\"",
    "section 0 0 0",
    "charset 0x40250100",
    "section -> 0",
    "property 13 0 0 0",
    "property 12 1 0 0",
    "fontid 0",
    "fontheight 24",
    "lineheight 3 240 0 0",
    "property 21 0 0 0",
    "tabstop 1 0x00 0x20 1440",
    "property 23 0 0 0",
    "char 0xC1",
    "special 1",
    "char 0xC2",
};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

TEST_F(Documents, AWholeDocumentInTheHostsOrder) {
    const TempFile doc(kSmallDocument);
    EXPECT_THAT(
        Events(doc.path()),
        ElementsAreArray(Concat(kSmallDocumentStart,
                                {"break 1 0 -> 0", "char 0xC3", "property 8 2 1 0", "char 0x40",
                                 "char 0xC4", "break 2 0 -> 0", "read -> -1"})));
}

TEST_F(Documents, AStoppedReadResumesWithTheTabStopsAndStateRestored) {
    const TempFile doc(kSmallDocument);
    EXPECT_THAT(Events(doc.path(), true, /*stopAtBreaks=*/true),
                ElementsAreArray(
                    Concat(kSmallDocumentStart,
                           {"break 1 0 -> 1", "read -> 0",
                            // The restoration comes first, then the preamble.
                            "property 21 0 0 0", "tabstop 1 0x00 0x20 1440", "property 23 0 0 0",
                            "property 13 0 0 0", "property 12 1 0 0", "fontid 0", "fontheight 24",
                            "lineheight 3 240 0 0", "char 0xC3", "property 8 2 1 0", "char 0x40",
                            "char 0xC4", "break 2 0 -> 0", "read -> -1"})));
}

TEST_F(Documents, SessionSetUpAndTearDown) {
    const TempFile doc(kSmallDocument);
    auto file = OpenFile(doc.path());
    ASSERT_NE(file, nullptr);
    host::Sink sink;
    std::string error;
    auto session = host::Session::Start(*module_, file->file(), sink, error);
    ASSERT_NE(session, nullptr) << error;
    EXPECT_EQ(session->user2(), host::kUserTag);
    EXPECT_GE(session->user1(), 1u);
    EXPECT_LE(session->user1(), host::kMaxSessions);
    FileTypeInfo info{};
    EXPECT_EQ(session->Open(info), 0);
    EXPECT_EQ(session->Section(), 0);
    EXPECT_EQ(session->Read(), -1);  // the default sink never stops
    EXPECT_EQ(session->Close(), file->file());
    EXPECT_EQ(session->Close(), nullptr);
}

// Collects every call as its event line and stops at every paragraph break.
class StoppingSink : public EventSink {
   public:
    std::vector<std::string> lines;
    StoppingSink()
        : EventSink([this](const std::string& line) { lines.push_back(line); },
                    /*stopAtBreaks=*/true) {}
};

class Positions : public Documents, public ::testing::WithParamInterface<bool> {};

// Reads the long document stopping at every break and records a position at
// each stop; then returns to the positions last to first and reads on from
// each to the end. From every position the events are those the first pass
// reported from there. A 1 KB buffer makes the returns and the tab-stop
// restorations reach the host's seek.
TEST_P(Positions, ReadingFromARecordedPositionRepeatsTheFirstPass) {
    const uint32_t kb = 1;
    UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb);
    const TempFile doc(LongDocument());
    auto file = OpenFile(doc.path(), /*offer64=*/GetParam());
    ASSERT_NE(file, nullptr);
    StoppingSink sink;
    std::string error;
    auto session = host::Session::Start(*module_, file->file(), sink, error);
    ASSERT_NE(session, nullptr) << error;
    FileTypeInfo info{};
    session->Open(info);
    session->Section();

    struct Mark {
        host::Position position;
        size_t firstEvent;
    };
    std::vector<Mark> marks;
    sink.lines.clear();
    for (int reads = 0;; ++reads) {
        ASSERT_LT(reads, 1000);
        const int32_t result = session->Read();
        sink.lines.push_back(events::ReadResult(result));
        if (result != 0) break;
        marks.push_back({session->Record(), sink.lines.size()});
    }
    const std::vector<std::string> firstPass = sink.lines;
    ASSERT_EQ(marks.size(), 120u);  // one stop per paragraph
    const uint64_t seeksBefore = file->calls().seek + file->calls().seek64;

    for (auto mark = marks.rbegin(); mark != marks.rend(); ++mark) {
        sink.lines.clear();
        ASSERT_EQ(session->Restore(mark->position), 0);
        for (int32_t result = 0; result == 0;) {
            result = session->Read();
            sink.lines.push_back(events::ReadResult(result));
        }
        const std::vector<std::string> expected(firstPass.begin() + mark->firstEvent,
                                                firstPass.end());
        ASSERT_EQ(sink.lines, expected) << "resumed at offset " << mark->position.offset;
    }
    EXPECT_GT(file->calls().seek + file->calls().seek64, seeksBefore);
}

INSTANTIATE_TEST_SUITE_P(HostFile, Positions, ::testing::Bool(),
                         [](const auto& param) { return param.param ? "With64" : "Only32"; });

TEST_F(Documents, ThirtyTwoAndSixtyFourBitHostFilesGiveTheSameEvents) {
    const uint32_t kb = 1;
    UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb);
    const TempFile doc(LongDocument());
    for (const std::string& path : {doc.path(), kSamplePath}) {
        SCOPED_TRACE(path);
        for (const bool stop : {false, true}) {
            const auto with64 = Events(path, true, stop);
            const auto only32 = Events(path, false, stop);
            ASSERT_GT(with64.size(), 10u);
            EXPECT_EQ(only32, with64);
        }
    }
    // Each mode really takes its own path through the host file.
    for (const bool offer64 : {false, true}) {
        auto file = OpenFile(doc.path(), offer64);
        std::string error;
        std::vector<std::string> ignored;
        ASSERT_TRUE(RunEvents(*module_, file->file(), {}, ignored, error));
        EXPECT_EQ(file->calls().tell64 > 0, offer64);
        EXPECT_EQ(file->calls().tell > 0, !offer64);
        EXPECT_EQ(file->calls().seek64, 0u);  // reading straight through never seeks
    }
}

TEST_F(Documents, TheBufferOptionReachesTheModule) {
    const std::vector<uint8_t> bytes = LongDocument();
    ASSERT_GT(bytes.size(), 4096u);
    const TempFile doc(bytes);
    auto readsWith = [&](uint32_t kb) {
        UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb);
        auto file = OpenFile(doc.path());
        std::string error;
        std::vector<std::string> ignored;
        EXPECT_TRUE(RunEvents(*module_, file->file(), {}, ignored, error));
        return file->calls().read;
    };
    // One read per buffer, and one more that finds the end.
    const uint64_t size = bytes.size();
    EXPECT_EQ(readsWith(1), (size + 1023) / 1024 + 1);
    EXPECT_EQ(readsWith(64), 2u);
}

TEST_F(Documents, SixteenThreadsEachRunASession) {
    const TempFile doc(LongDocument());
    const std::vector<std::string> alone = Events(doc.path());
    ASSERT_GT(alone.size(), 1000u);
    // Without the header line, which names the session's own user words.
    const std::vector<std::string> body(alone.begin() + 1, alone.end());

    // All sessions are started before any reads, so all are live at once.
    constexpr int kThreads = 16;
    std::latch started(kThreads);
    std::vector<std::vector<std::string>> results(kThreads);
    std::vector<uint32_t> users(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            std::vector<std::string>& lines = results[t];
            std::string error;
            auto file = host::PosixHostFile::Open(doc.path(), t % 2 == 0, error);
            EventSink sink([&lines](const std::string& line) { lines.push_back(line); }, false);
            auto session =
                file ? host::Session::Start(*module_, file->file(), sink, error) : nullptr;
            started.count_down();
            started.wait();
            if (!session) return;
            users[t] = session->user1();
            FileTypeInfo info{};
            lines.push_back(events::OpenResult(session->Open(info), info));
            lines.push_back(events::SectionResult(session->Section()));
            for (int32_t result = 0; result == 0;) {
                result = session->Read();
                lines.push_back(events::ReadResult(result));
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int t = 0; t < kThreads; ++t) EXPECT_EQ(results[t], body) << "thread " << t;
    // Each thread numbers its own sessions, so every thread's first is 1.
    EXPECT_EQ(std::set<uint32_t>(users.begin(), users.end()), std::set<uint32_t>{1});
}

TEST_F(Documents, SessionSlotsRunOutAndAreGivenBack) {
    const TempFile doc(kSmallDocument);
    auto file = OpenFile(doc.path());
    ASSERT_NE(file, nullptr);
    host::Sink sink;
    std::string error;
    std::vector<std::unique_ptr<host::Session>> sessions;
    for (size_t i = 0; i < host::kMaxSessions; ++i) {
        sessions.push_back(host::Session::Start(*module_, file->file(), sink, error));
        ASSERT_NE(sessions.back(), nullptr) << error;
    }
    EXPECT_EQ(host::Session::Start(*module_, file->file(), sink, error), nullptr);
    EXPECT_THAT(error, HasSubstr("session slot"));
    const uint32_t freed = sessions[5]->user1();
    sessions[5].reset();
    auto again = host::Session::Start(*module_, file->file(), sink, error);
    ASSERT_NE(again, nullptr) << error;
    EXPECT_EQ(again->user1(), freed);
}

TEST_F(Documents, AnExceptionInTheSinkIsRethrownAfterTheModuleReturns) {
    struct Throwing : host::Sink {
        int chars = 0;
        void EmitChar(uint32_t) override {
            ++chars;
            throw std::runtime_error("sink failed");
        }
    } sink;
    const TempFile doc(kSmallDocument);
    auto file = OpenFile(doc.path());
    std::string error;
    auto session = host::Session::Start(*module_, file->file(), sink, error);
    ASSERT_NE(session, nullptr) << error;
    FileTypeInfo info{};
    session->Open(info);
    session->Section();
    EXPECT_THROW(session->Read(), std::runtime_error);
    EXPECT_EQ(sink.chars, 5);  // the read went on to the end of the document
}

}  // namespace
}  // namespace fft::integration
