// Text runs: the scanner's lengths, and the calls a run makes when the host
// looks at or moves the stream from inside a character call.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "document.h"
#include "interpreter/text_run.h"

namespace fft::test {
namespace {

using ::testing::ElementsAreArray;

struct LengthCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool withSpaces;
    size_t length;
};

class TextRunLengths : public ::testing::TestWithParam<LengthCase> {};

TEST_P(TextRunLengths, StopOutsideTheRun) {
    const LengthCase& c = GetParam();
    EXPECT_EQ(TextRunLength(c.bytes.data(), c.bytes.size(), c.withSpaces), c.length);
    EXPECT_EQ(TextRunLengthScalar(c.bytes.data(), c.bytes.size(), c.withSpaces), c.length);
}

std::vector<uint8_t> Text(size_t n) { return std::vector<uint8_t>(n, 0xC1); }
std::vector<uint8_t> With(std::vector<uint8_t> bytes, size_t at, uint8_t b) {
    bytes[at] = b;
    return bytes;
}

INSTANTIATE_TEST_SUITE_P(
    Edges, TextRunLengths,
    ::testing::Values(
        LengthCase{"Empty", {}, true, 0},
        LengthCase{"TextRangeEdges", Bytes({0x42, 0x5F, 0x61, 0xC9, 0xCB, 0xFF, 0x41}), true, 6},
        LengthCase{"NotText0x60", Bytes({0xC1, 0x60, 0xC1}), true, 1},
        LengthCase{"NotText0xCA", Bytes({0xC1, 0xCA, 0xC1}), true, 1},
        LengthCase{"SpaceBeforeText", Bytes({0xC1, 0x40, 0xC2, 0x15}), true, 3},
        LengthCase{"SpaceNotFollowedByText", Bytes({0xC1, 0x40, 0x15}), true, 1},
        LengthCase{"TwoSpaces", Bytes({0xC1, 0x40, 0x40, 0xC2}), true, 1},
        LengthCase{"SpaceLastInRange", Bytes({0xC1, 0x40}), true, 1},
        LengthCase{"SpacesLeftOut", Bytes({0xC1, 0x40, 0xC2}), false, 1},
        LengthCase{"LongRunToTheEnd", Text(100), true, 100},
        LengthCase{"StopInTheSecondHalfOfAStep", With(Text(64), 20, 0x15), true, 20},
        // The first step judges 15 bytes, the next ones 31.
        LengthCase{"SpaceLastJudgedInTheFirstStep", With(With(Text(64), 14, 0x40), 16, 0x15), true,
                   16},
        LengthCase{"TwoSpacesAcrossTheFirstStep", With(With(Text(64), 14, 0x40), 15, 0x40), true,
                   14},
        LengthCase{"StopJustAfterTheFirstStep", With(Text(64), 16, 0x15), false, 16},
        LengthCase{"SpaceLastJudgedInTheSecondStep", With(With(Text(64), 45, 0x40), 47, 0x05), true,
                   47},
        LengthCase{"SpaceInTheLastJudgedPlace", With(With(Text(64), 30, 0x40), 32, 0x15), true, 32},
        LengthCase{"SpaceBeforeAStopAcrossSteps", With(With(Text(64), 30, 0x40), 31, 0x40), true,
                   30},
        LengthCase{"SpaceWhoseTextIsTheNextStep", With(With(Text(64), 31, 0x40), 33, 0x05), true,
                   33},
        LengthCase{"SpaceJustBeforeTheScalarRest", With(Text(40), 38, 0x40), true, 40},
        LengthCase{"StopWithSpacesLeftOut", With(Text(70), 40, 0x40), false, 40}),
    [](const ::testing::TestParamInfo<LengthCase>& p) { return std::string(p.param.name); });

// Bytes drawn from the ones whose class matters, at every length up to 80
// and at every start, so that stops fall at every place of a step.
TEST(TextRunLengths, VectorPathGivesTheScalarLengths) {
    const uint8_t alphabet[] = {0xC1, 0xC1, 0xC1, 0xC1, 0x40, 0x40, 0x42, 0x41,
                                0x5F, 0x60, 0x61, 0xCA, 0x15, 0x00, 0xFF};
    std::mt19937 random(7);
    std::uniform_int_distribution<size_t> pick(0, sizeof alphabet - 1);
    std::uniform_int_distribution<int> textOnly(0, 3);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes(96);
        // Mostly text, so that runs go on past a step.
        for (uint8_t& b : bytes) b = textOnly(random) != 0 ? 0xC1 : alphabet[pick(random)];
        for (size_t start = 0; start < 16; ++start) {
            for (size_t length = 0; start + length <= bytes.size(); length += 7) {
                for (bool withSpaces : {false, true}) {
                    ASSERT_EQ(TextRunLength(bytes.data() + start, length, withSpaces),
                              TextRunLengthScalar(bytes.data() + start, length, withSpaces))
                        << "round " << round << " start " << start << " length " << length;
                }
            }
        }
    }
}

// The first step judges 80 bytes in a low mask of 64 and a high one of 16,
// and with spaces leaves the last one to the steps of 32 after it.
INSTANTIATE_TEST_SUITE_P(
    FirstStep, TextRunLengths,
    ::testing::Values(
        LengthCase{"StopInTheLowMask", With(Text(128), 40, 0x15), true, 40},
        LengthCase{"StopInTheHighMask", With(Text(128), 70, 0x15), true, 70},
        LengthCase{"StopInTheHighMaskWithSpacesLeftOut", With(Text(128), 70, 0x40), false, 70},
        LengthCase{"SpaceBeforeAStopAcrossTheMasks", With(With(Text(128), 63, 0x40), 64, 0x15),
                   true, 63},
        LengthCase{"SpaceBeforeTextAcrossTheMasks", With(With(Text(128), 63, 0x40), 100, 0x15),
                   true, 100},
        LengthCase{"StopLastInTheStep", With(Text(128), 79, 0x15), false, 79},
        LengthCase{"SpaceLastInTheStep", With(With(Text(128), 79, 0x40), 80, 0x15), true, 79},
        LengthCase{"SpaceLastInTheStepBeforeText", With(With(Text(128), 79, 0x40), 120, 0x15),
                   true, 120},
        LengthCase{"StopJustAfterTheStep", With(Text(128), 80, 0x15), false, 80},
        LengthCase{"NoStopInTheStep", Text(80), true, 80}),
    [](const ::testing::TestParamInfo<LengthCase>& p) { return std::string(p.param.name); });

// Long runs of text with a few stops, read from every start, so that the
// first stop falls at every place of the first step and of the steps after.
TEST(TextRunLengths, LongRunsGiveTheScalarLengths) {
    const uint8_t stops[] = {0x40, 0x40, 0x40, 0x15, 0x41, 0x60, 0xCA, 0x00};
    std::mt19937 random(11);
    std::uniform_int_distribution<size_t> place(0, 199);
    std::uniform_int_distribution<size_t> pick(0, sizeof stops - 1);
    for (int round = 0; round < 200; ++round) {
        std::vector<uint8_t> bytes = Text(200);
        for (int n = 0; n < 3; ++n) bytes[place(random)] = stops[pick(random)];
        for (size_t start = 0; start < 100; ++start) {
            for (bool withSpaces : {false, true}) {
                const size_t length = bytes.size() - start;
                ASSERT_EQ(TextRunLength(bytes.data() + start, length, withSpaces),
                          TextRunLengthScalar(bytes.data() + start, length, withSpaces))
                    << "round " << round << " start " << start;
            }
        }
    }
}

// A host that moves the stream from inside a character call: the run ends
// there and reading goes on from where the host put the stream, as it would
// byte by byte. Each event carries the position the host saw at the start
// of the call, before it moved the stream; the events are the calls after
// the read's preamble, characters and others, up to the document's end.
struct MoveCase {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t atChar;                   // the character call that moves the stream
    uint32_t target;                 // where it moves it
    std::vector<std::string> chars;  // the calls after the preamble
    int16_t column;                  // when the document has ended
};

class HostMovesInsideARun : public ::testing::TestWithParam<MoveCase> {};

TEST_P(HostMovesInsideARun, ReadsOnFromThere) {
    const MoveCase& c = GetParam();
    Document doc(c.bytes);
    doc.recorder.positionOf = doc.stream;
    doc.recorder.duringChar = [&](size_t chars) {
        if (chars != c.atChar) return;
        uint32_t target = c.target;
        EXPECT_EQ(VwStreamSeek(doc.stream, &target), 0);
    };
    EXPECT_EQ(doc.Read(), -1);
    const std::vector<std::string> chars(doc.recorder.events.begin() + OpenPreamble().size(),
                                         doc.recorder.events.end() - 1);
    EXPECT_THAT(chars, ElementsAreArray(c.chars));
    EXPECT_EQ(doc.proc->column, c.column);
}

const std::vector<uint8_t> kAbCd = Bytes({0xC1, 0xC2, 0x40, 0xC3, 0xC4});
const std::vector<std::string> kAbCdChars = {"char 0xC1 @1", "char 0xC2 @2", "char 0x40 @4",
                                             "char 0xC3 @4", "char 0xC4 @5"};

std::vector<std::string> Then(std::vector<std::string> first,
                              const std::vector<std::string>& rest) {
    first.insert(first.end(), rest.begin(), rest.end());
    return first;
}

INSTANTIATE_TEST_SUITE_P(
    Moves, HostMovesInsideARun,
    ::testing::Values(
        MoveCase{"NoMove", kAbCd, 0, 0, kAbCdChars, 5},
        MoveCase{"BackAtText", kAbCd, 2, 0, Then({"char 0xC1 @1", "char 0xC2 @2"}, kAbCdChars), 7},
        // The text after the space was taken before the call: still reported.
        MoveCase{"BackAtSpace", kAbCd, 3, 0,
                 Then({"char 0xC1 @1", "char 0xC2 @2", "char 0x40 @4", "char 0xC3 @0"}, kAbCdChars),
                 9},
        MoveCase{"ToWhereItStands", kAbCd, 2, 2, kAbCdChars, 5},
        // The same with bytes after the run: they are read from where they are.
        MoveCase{"ToWhereItStandsBeforeMore", Bytes({0xC1, 0xC2, 0x40, 0xC3, 0xC4, 0x15, 0xC5}), 2,
                 2, Then(kAbCdChars, {"char 0xC5 @7"}), 6},
        MoveCase{"Forward", kAbCd, 2, 4, {"char 0xC1 @1", "char 0xC2 @2", "char 0xC4 @5"}, 3},
        // Past the buffer and the file: the next take refills and ends.
        MoveCase{"PastTheEnd", kAbCd, 2, 100, {"char 0xC1 @1", "char 0xC2 @2"}, 2},
        // From inside the character call of a sequence met inside the run.
        MoveCase{"BackInsideASequence",
                 Bytes({0xC1, 0x2B, 0xD1, 0x02, 0x15, 0xC2}),
                 2,
                 0,
                 {"char 0xC1 @1", "char 0x7C @5", "char 0xC1 @1", "char 0x7C @5", "char 0xC2 @6"},
                 3},
        // While the blank before a sequence is reported: the text taken
        // before the call is still reported.
        MoveCase{
            "BackAtABlankBeforeASequence",
            Bytes({0xC1, 0x40, 0x2B, 0xD1, 0x02, 0x8A, 0xC2, 0xC3}),
            2,
            0,
            {"char 0xC1 @1", "property 8 2 1 0 @6", "char 0x40 @7", "char 0xC2 @0", "char 0xC1 @1",
             "property 8 2 1 0 @6", "char 0x40 @7", "char 0xC2 @7", "char 0xC3 @8"},
            7}),
    [](const ::testing::TestParamInfo<MoveCase>& p) { return std::string(p.param.name); });

// Backspaces counted against a pending space keep later spaces out of the
// run; the calls and their positions are those of the byte loop.
TEST(TextRuns, BackspacesLeftOverStillGiveEveryBlank) {
    Document doc(Bytes({0xC1, 0x40, 0x16, 0x16, 0xC2, 0x40, 0xC3, 0x40, 0xC4}));
    doc.recorder.positionOf = doc.stream;
    EXPECT_EQ(doc.Read(), -1);
    const std::vector<std::string> chars(doc.recorder.events.begin() + OpenPreamble().size(),
                                         doc.recorder.events.end() - 1);
    EXPECT_THAT(chars,
                ElementsAreArray({"char 0xC1 @1", "char 0x40 @5", "char 0xC2 @5", "char 0x40 @7",
                                  "char 0xC3 @7", "char 0x40 @9", "char 0xC4 @9"}));
    EXPECT_EQ(doc.proc->column, 7);
}

// A run goes on across control sequences, line ends and carriage returns:
// each call made for them, and each character after them, sees the position
// the byte loop would give it; a host that stops or moves the stream inside the break
// ends the run there.
struct LineCase {
    const char* name;
    std::vector<uint8_t> bytes;
    bool reportLineEnds;
    // The answer of each break call in turn (0 once they run out), and the
    // position the first break call moves the stream to (none when absent).
    std::vector<int32_t> answers;
    int64_t moveInFirstBreak;
    std::vector<std::string> events;  // after the read's preamble, to its end
    int32_t result;
    int16_t column;
};

class RunsAcrossLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(RunsAcrossLines, MatchTheByteLoop) {
    const LineCase& c = GetParam();
    Document doc(c.bytes);
    doc.proc->reportLineEnds = c.reportLineEnds ? 1 : 0;
    doc.recorder.positionOf = doc.stream;
    size_t breaks = 0;
    doc.recorder.breakAnswer = [&](uint32_t kind) -> int32_t {
        if (kind != FFT_BREAK_PARAGRAPH) return 0;
        const size_t n = breaks++;
        if (n == 0 && c.moveInFirstBreak >= 0) {
            uint32_t target = static_cast<uint32_t>(c.moveInFirstBreak);
            EXPECT_EQ(VwStreamSeek(doc.stream, &target), 0);
        }
        return n < c.answers.size() ? c.answers[n] : 0;
    };
    EXPECT_EQ(doc.Read(), c.result);
    const std::vector<std::string> events(doc.recorder.events.begin() + OpenPreamble().size(),
                                          doc.recorder.events.end());
    EXPECT_THAT(events, ElementsAreArray(c.events));
    EXPECT_EQ(doc.proc->column, c.column);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, RunsAcrossLines,
    ::testing::Values(
        // The line end starts the next line at the indent column (5 with no
        // indent), and only a host that asked sees a call for it.
        LineCase{
            "LineEnd",
            Bytes({0xC1, 0x15, 0xC2, 0x40, 0xC3}),
            false,
            {},
            -1,
            {"char 0xC1 @1", "char 0xC2 @3", "char 0x40 @5", "char 0xC3 @5", "break 2 0 -> 0 @5"},
            -1,
            8},
        LineCase{
            "LineEndsReported",
            Bytes({0xC1, 0x15, 0x0C, 0xC2}),
            true,
            {},
            -1,
            {"char 0xC1 @1", "special 2 @2", "special 2 @3", "char 0xC2 @4", "break 2 0 -> 0 @4"},
            -1,
            6},
        LineCase{"CarriageReturns",
                 Bytes({0xC1, 0x0D, 0x0D, 0xC2}),
                 false,
                 {},
                 -1,
                 {"char 0xC1 @1", "break 1 0 -> 0 @2", "break 1 0 -> 0 @3", "char 0xC2 @4",
                  "break 2 0 -> 0 @4"},
                 -1,
                 6},
        // A stop leaves the column of the text before the break.
        LineCase{"StopAtACarriageReturn",
                 Bytes({0xC1, 0xC2, 0x0D, 0xC3}),
                 false,
                 {1},
                 -1,
                 {"char 0xC1 @1", "char 0xC2 @2", "break 1 0 -> 1 @3"},
                 0,
                 2},
        // The host moves back to the start inside the first break: the
        // line is read again, with the column the break's line reset gave.
        LineCase{"MovedInsideTheBreak",
                 Bytes({0xC1, 0x0D, 0xC2}),
                 false,
                 {},
                 0,
                 {"char 0xC1 @1", "break 1 0 -> 0 @0", "char 0xC1 @1", "break 1 0 -> 0 @2",
                  "char 0xC2 @3", "break 2 0 -> 0 @3"},
                 -1,
                 6},
        LineCase{"StopAfterAMove",
                 Bytes({0xC1, 0x0D, 0xC2}),
                 false,
                 {1},
                 0,
                 {"char 0xC1 @1", "break 1 0 -> 1 @0"},
                 0,
                 1},
        // Control sequences met inside a run are read and handled there:
        // a special character moves the column, a font change reads its
        // parameters, and the text after them goes on.
        LineCase{"SequencesInsideARun",
                 Bytes({0xC1, 0x2B, 0xD4, 0x02, 0x47, 0xC2, 0x2B, 0xD1, 0x07, 0x05, 0x00, 0x01,
                        0x00, 0x78, 0x00, 0x40, 0xC3}),
                 false,
                 {},
                 -1,
                 {"char 0xC1 @1", "special 8 @5", "char 0xC2 @6", "fontid 1 @15",
                  "fontheight 20 @15", "char 0x40 @17", "char 0xC3 @17", "break 2 0 -> 0 @17"},
                 -1,
                 5},
        // A space before a sequence is pending across it, reported once the
        // text after it is taken; a second space, or a vertical bar, leaves
        // it pending as the byte loop does.
        LineCase{"SpaceBeforeASequence",
                 Bytes({0xC1, 0x40, 0x2B, 0xD1, 0x02, 0x8A, 0xC2, 0x40, 0x2B, 0xD1,
                        0x02, 0x8E, 0x40, 0xC3, 0x40, 0x2B, 0xD1, 0x02, 0x15, 0xC4}),
                 false,
                 {},
                 -1,
                 {"char 0xC1 @1", "property 8 2 1 0 @6", "char 0x40 @7", "char 0xC2 @7",
                  "property 8 2 0 0 @12", "char 0x40 @14", "char 0x40 @14", "char 0xC3 @14",
                  "char 0x7C @19", "char 0x40 @20", "char 0xC4 @20", "break 2 0 -> 0 @20"},
                 -1,
                 8},
        // Superscript, subscript and the bracketed special characters met
        // inside a run.
        LineCase{"ScriptsAndSpecialsInsideARun",
                 Bytes({0xC1, 0x09, 0xC2, 0x38, 0xC3, 0x41, 0xC4, 0x60, 0xC5, 0xCA, 0xC6}),
                 false,
                 {},
                 -1,
                 {"char 0xC1 @1", "property 8 11 1 0 @2", "char 0xC2 @3", "property 8 11 0 0 @4",
                  "char 0xC3 @5", "charset 0x00030100 @6", "special 6 @6", "charset 0x40250100 @6",
                  "char 0xC4 @7", "charset 0x00030100 @8", "special 7 @8", "charset 0x40250100 @8",
                  "char 0xC5 @9", "charset 0x00030100 @10", "special 3 @10",
                  "charset 0x40250100 @10", "char 0xC6 @11", "break 2 0 -> 0 @11"},
                 -1,
                 9},
        // A superscript still open at the line end is closed there, with the
        // line end taken.
        LineCase{"SuperscriptClosedAtTheLineEnd",
                 Bytes({0xC1, 0x09, 0xC2, 0x15, 0xC3}),
                 false,
                 {},
                 -1,
                 {"char 0xC1 @1", "property 8 11 1 0 @2", "char 0xC2 @3", "property 8 11 0 0 @4",
                  "char 0xC3 @5", "break 2 0 -> 0 @5"},
                 -1,
                 6}),
    [](const ::testing::TestParamInfo<LineCase>& p) { return std::string(p.param.name); });

}  // namespace
}  // namespace fft::test
