// Line ends reported on the host's request (option 113), through the real
// module as a host loads it: every form of the option value, the calls and
// their place at each line end, and reads stopped, resumed and restored with
// the option on. With the option off the calls are those of a host that
// never heard of it.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>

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

const std::string kLineEnd = "special 2";

// Sets option 113 to the given bytes (nullopt: unset) for the guard's
// lifetime, and unsets it afterwards.
class LineEndOption {
   public:
    explicit LineEndOption(const std::optional<std::vector<uint8_t>>& value) {
        if (value) {
            UTSetGlobalOption(FFT_OPTION_LINE_ENDS, value->data(),
                              static_cast<uint32_t>(value->size()));
        } else {
            UTSetGlobalOption(FFT_OPTION_LINE_ENDS, nullptr, 0);
        }
    }
    ~LineEndOption() { UTSetGlobalOption(FFT_OPTION_LINE_ENDS, nullptr, 0); }
    LineEndOption(const LineEndOption&) = delete;
    LineEndOption& operator=(const LineEndOption&) = delete;
};

std::vector<uint8_t> Word(uint32_t word) {
    std::vector<uint8_t> bytes(sizeof word);
    std::memcpy(bytes.data(), &word, sizeof word);  // native byte order
    return bytes;
}

const std::vector<uint8_t> kOn = Word(1);

// Line ends in the places where their calls can go wrong.
const std::vector<uint8_t> kLineEnds = {
    0x15,                                // on an empty first line
    0xC1, 0x40, 0x05, 0x15,              // A, space, tab, line end 0x15
    0x09, 0xC2, 0x0C,                    // superscript B, line end 0x0C
    0x2B, 0xD3, 0x04, 0x01, 0x15, 0x0C,  // a skipped sequence holding 15 0C
    0xC3, 0x0D,                          // C, carriage return
    0x0C, 0xC4,                          // line end, D
};

const std::vector<std::string> kLineEndsStart = {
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
};

// Every call with the option on: each line end right after the blanks it
// flushes and before the end of an open superscript; nothing for the bytes
// inside the sequence. Without the "special 2" lines, the calls of today.
const std::vector<std::string> kLineEndsBodyOn = {
    "special 2",         "char 0xC1", "char 0x40", "special 1",         "special 2",
    "property 8 11 1 0", "char 0xC2", "special 2", "property 8 11 0 0", "char 0xC3",
    "break 1 0 -> 0",    "special 2", "char 0xC4", "break 2 0 -> 0",    "read -> -1",
};

std::vector<std::string> Concat(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<std::string> WithoutLineEnds(std::vector<std::string> lines) {
    std::erase(lines, kLineEnd);
    return lines;
}

class LineEnds : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string error;
        module_ = host::Module::Load(kModulePath, error);
        ASSERT_NE(module_, nullptr) << error;
    }
    void TearDown() override {
        UTSetGlobalOption(FFT_OPTION_LINE_ENDS, nullptr, 0);
        UTSetGlobalOption(FFT_OPTION_BUFFER_KB, nullptr, 0);
    }

    // The lines fftconv -t events would print for the document at path,
    // with option 113 as it stands.
    std::vector<std::string> Events(const std::string& path, bool stopAtBreaks = false) {
        std::string error;
        auto file = host::PosixHostFile::Open(path, true, error);
        EXPECT_NE(file, nullptr) << error;
        if (!file) return {};
        std::vector<std::string> lines;
        EXPECT_TRUE(RunEvents(*module_, file->file(), {.stopAtBreaks = stopAtBreaks}, lines, error))
            << error;
        return lines;
    }

    std::unique_ptr<host::Module> module_;
};

struct OptionForm {
    const char* name;
    std::optional<std::vector<uint8_t>> value;
    bool on;
};

void PrintTo(const OptionForm& form, std::ostream* out) { *out << form.name; }

class LineEndOptionForms : public LineEnds, public ::testing::WithParamInterface<OptionForm> {};

TEST_P(LineEndOptionForms, FirstWordNonZeroIsOn) {
    const TempFile doc(kLineEnds);
    const std::vector<std::string> today = Events(doc.path());
    ASSERT_THAT(today, ElementsAreArray(Concat(kLineEndsStart, WithoutLineEnds(kLineEndsBodyOn))));

    const OptionForm& form = GetParam();
    const LineEndOption option(form.value);
    const std::vector<std::string> lines = Events(doc.path());
    if (form.on) {
        EXPECT_THAT(lines, ElementsAreArray(Concat(kLineEndsStart, kLineEndsBodyOn)));
    } else {
        EXPECT_THAT(lines, ElementsAreArray(today));
    }
}

std::vector<uint8_t> SixteenBytes(uint32_t firstWord) {
    std::vector<uint8_t> bytes(FFT_OPTION_MAX_SIZE, 0xFF);
    std::memcpy(bytes.data(), &firstWord, sizeof firstWord);
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Values, LineEndOptionForms,
    ::testing::Values(OptionForm{"Unset", std::nullopt, false}, OptionForm{"Zero", Word(0), false},
                      OptionForm{"One", Word(1), true},
                      OptionForm{"SecondByteOnly", Word(0x100), true},
                      OptionForm{"HighBitOnly", Word(0x80000000u), true},
                      OptionForm{"OneByteOne", std::vector<uint8_t>{0x01}, true},
                      OptionForm{"OneByteZero", std::vector<uint8_t>{0x00}, false},
                      OptionForm{"SixteenBytes", SixteenBytes(1), true},
                      OptionForm{"SixteenBytesFirstWordZero", SixteenBytes(0), false}),
    [](const ::testing::TestParamInfo<OptionForm>& p) { return std::string(p.param.name); });

TEST_F(LineEnds, LongDocumentsDifferOnlyByTheirLineEnds) {
    const uint32_t kb = 1;  // several refills, and tab-stop restorations that seek
    UTSetGlobalOption(FFT_OPTION_BUFFER_KB, &kb, sizeof kb);
    const TempFile doc(LongDocument());
    struct Case {
        std::string path;
        size_t lineEnds;  // 0: only that there are some
    };
    for (const Case& c : {Case{doc.path(), 120}, Case{kSamplePath, 0}}) {
        for (const bool stop : {false, true}) {
            SCOPED_TRACE(c.path + (stop ? ", stopping at breaks" : ""));
            const std::vector<std::string> today = Events(c.path, stop);
            std::vector<std::string> lines;
            {
                const LineEndOption option(kOn);
                lines = Events(c.path, stop);
            }
            const auto count =
                static_cast<size_t>(std::count(lines.begin(), lines.end(), kLineEnd));
            if (c.lineEnds != 0) {
                EXPECT_EQ(count, c.lineEnds);
            } else {
                EXPECT_GT(count, 0u);
            }
            EXPECT_EQ(WithoutLineEnds(lines), today);
        }
    }
}

TEST_F(LineEnds, AReadResumedAfterAStopStillReportsThem) {
    const TempFile doc(kLineEnds);
    const LineEndOption option(kOn);
    const std::vector<std::string> lines = Events(doc.path(), /*stopAtBreaks=*/true);
    // The second read's preamble, then the line end after the break.
    const std::vector<std::string> expected =
        Concat(Concat(kLineEndsStart, {kLineEndsBodyOn.begin(), kLineEndsBodyOn.begin() + 10}),
               {"break 1 0 -> 1", "read -> 0", "property 13 0 0 0", "property 12 1 0 0", "fontid 0",
                "fontheight 24", "lineheight 3 240 0 0", "special 2", "char 0xC4", "break 2 0 -> 0",
                "read -> -1"});
    EXPECT_THAT(lines, ElementsAreArray(expected));
}

// Collects every call as its event line and stops at every paragraph break.
class StoppingSink : public EventSink {
   public:
    std::vector<std::string> lines;
    StoppingSink()
        : EventSink([this](const std::string& line) { lines.push_back(line); },
                    /*stopAtBreaks=*/true) {}
};

// Two instances over the same document, one started with the option on and
// one with it off; each is read to its stop at the carriage return.
struct StoppedPair {
    std::unique_ptr<host::PosixHostFile> fileOn, fileOff;
    StoppingSink sinkOn, sinkOff;
    std::unique_ptr<host::Session> on, off;
};

void StartStopped(const host::Module& module, const std::string& path, StoppedPair& pair) {
    std::string error;
    pair.fileOn = host::PosixHostFile::Open(path, true, error);
    pair.fileOff = host::PosixHostFile::Open(path, true, error);
    ASSERT_TRUE(pair.fileOn && pair.fileOff) << error;
    {
        const LineEndOption option(kOn);
        pair.on = host::Session::Start(module, pair.fileOn->file(), pair.sinkOn, error);
    }
    pair.off = host::Session::Start(module, pair.fileOff->file(), pair.sinkOff, error);
    ASSERT_TRUE(pair.on && pair.off) << error;
    for (host::Session* session : {pair.on.get(), pair.off.get()}) {
        FileTypeInfo info{};
        session->Open(info);
        session->Section();
        ASSERT_EQ(session->Read(), 0);
    }
}

// The lines of reading on to the end of the document.
std::vector<std::string> ReadOn(host::Session& session, StoppingSink& sink) {
    sink.lines.clear();
    for (int reads = 0; reads < 10; ++reads) {
        if (session.Read() != 0) break;
    }
    return sink.lines;
}

TEST_F(LineEnds, TheSettingIsTheInstancesOwnNotPartOfASavedPosition) {
    const TempFile doc(kLineEnds);
    StoppedPair pair;
    ASSERT_NO_FATAL_FAILURE(StartStopped(*module_, doc.path(), pair));
    // The saved positions are byte for byte the same: the setting is not in
    // the save data.
    const host::Position atStopOn = pair.on->Record();
    const host::Position atStopOff = pair.off->Record();
    EXPECT_EQ(atStopOn.offset, atStopOff.offset);
    EXPECT_EQ(atStopOn.saveData, atStopOff.saveData);

    const std::vector<std::string> restOn = {
        "property 13 0 0 0",    "property 12 1 0 0", "fontid 0",  "fontheight 24",
        "lineheight 3 240 0 0", "special 2",         "char 0xC4", "break 2 0 -> 0"};
    EXPECT_THAT(ReadOn(*pair.on, pair.sinkOn), ElementsAreArray(restOn));
    EXPECT_THAT(ReadOn(*pair.off, pair.sinkOff), ElementsAreArray(WithoutLineEnds(restOn)));

    // A position recorded by the other instance neither brings its setting
    // along nor changes this one's; the option set or unset since then is
    // not read again either.
    {
        const LineEndOption option(kOn);
        ASSERT_EQ(pair.off->Restore(atStopOn), 0);
        EXPECT_THAT(ReadOn(*pair.off, pair.sinkOff), ElementsAreArray(WithoutLineEnds(restOn)));
    }
    ASSERT_EQ(pair.on->Restore(atStopOff), 0);
    EXPECT_THAT(ReadOn(*pair.on, pair.sinkOn), ElementsAreArray(restOn));
}

}  // namespace
}  // namespace fft::integration
