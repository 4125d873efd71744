// The read loop: byte classes, pending blanks, columns, breaks and stops.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstring>

#include "document.h"
#include "interpreter/read_loop.h"

namespace fft::test {
namespace {

using ::testing::ElementsAreArray;

// Prepends the calls that begin a read, so a case lists just what its own bytes cause while the
// whole event list is still compared.
std::vector<std::string> WithPreamble(std::vector<std::string> body) {
    std::vector<std::string> all = OpenPreamble();
    all.insert(all.end(), body.begin(), body.end());
    return all;
}

// The round brackets matter: with braces the vector would be a two-element list, not n copies of
// the byte.
std::vector<uint8_t> Repeat(uint8_t byte, size_t n) { return std::vector<uint8_t>(n, byte); }

// One document read to its end in a single call, with all it should report and the column it
// should leave behind.
struct ReadCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<std::string> body;  // events after the open preamble
    int16_t column;                 // column when the document has ended
};

class ReadLoopCases : public ::testing::TestWithParam<ReadCase> {};

// The whole list must match in order, so an extra, missing or early call fails the case. The
// column is checked separately because no event carries it.
TEST_P(ReadLoopCases, Calls) {
    const ReadCase& c = GetParam();
    Document doc(c.bytes);
    EXPECT_EQ(doc.Read(), -1);
    EXPECT_THAT(doc.recorder.events, ElementsAreArray(WithPreamble(c.body)));
    EXPECT_EQ(doc.proc->column, c.column);
}

// The break of kind 2 that closes a document, with the recorder's default answer 0. Tests that set
// breakAnswer to 1 must spell the line out, since it then ends in "-> 1".
const char* kEnd = "break 2 0 -> 0";

// Text, blanks and special characters take one column each, and a tab without stops goes to the
// next multiple of 5: three letters and two tabs give 3, 5, 10, and one more letter 11. After 0x0D
// or 0x15 the column is 5 even without an indent tab, while 0x06 and 0x3A go back to 0 and end the
// indentation. Indents are reported at 144 units a column, hence 720 for column 5. A sequence's
// length byte counts itself and the byte after it, so 0x04 0x02 skips two more bytes and leaves
// 0xC3 as text.
INSTANTIATE_TEST_SUITE_P(
    ByteClasses, ReadLoopCases,
    ::testing::Values(
        ReadCase{"Empty", {}, {kEnd}, 0},
        ReadCase{"TextPassesThrough",
                 Bytes({0x42, 0x5F, 0x61, 0xC1, 0xFF}),
                 {"char 0x42", "char 0x5F", "char 0x61", "char 0xC1", "char 0xFF", kEnd},
                 5},
        ReadCase{"ControlsThatDoNothing", Bytes({0x00, 0x01, 0x23, 0x3B, 0x3F}), {kEnd}, 0},
        ReadCase{"SpacesAreHeldUntilText",
                 Bytes({0xC1, 0x40, 0x40, 0xC2}),
                 {"char 0xC1", "char 0x40", "char 0x40", "char 0xC2", kEnd},
                 4},
        ReadCase{"BlanksReportedBeforeLineEnd",
                 Bytes({0xC1, 0x40, 0x40, 0x15}),
                 {"char 0xC1", "char 0x40", "char 0x40", kEnd},
                 5},
        ReadCase{"BlanksReportedAtEndOfDocument",
                 Bytes({0x40, 0x05}),
                 {"char 0x40", "special 1", kEnd},
                 5},
        ReadCase{"AttributeChangeComesBeforeHeldBlanks",
                 Bytes({0x40, 0x40, 0x2B, 0xD1, 0x02, 0x8A, 0xC1}),
                 {"property 8 2 1 0", "char 0x40", "char 0x40", "char 0xC1", kEnd},
                 3},
        ReadCase{
            "TabsWithoutStopsGoToMultiplesOfFive",
            Bytes({0xC1, 0xC1, 0xC1, 0x05, 0x05, 0xC2}),
            {"char 0xC1", "char 0xC1", "char 0xC1", "special 1", "special 1", "char 0xC2", kEnd},
            11},
        ReadCase{"BackspacesChangeNoOutput",
                 Bytes({0x40, 0x05, 0x16, 0x1A, 0x36, 0xC1}),
                 {"char 0x40", "special 1", "char 0xC1", kEnd},
                 6},
        ReadCase{"SpecialCharactersAreBracketedByCharSets",
                 Bytes({0x40, 0x41, 0x60, 0xCA}),
                 {"char 0x40", "charset 0x00030100", "special 6", "charset 0x40250100",
                  "charset 0x00030100", "special 7", "charset 0x40250100", "charset 0x00030100",
                  "special 3", "charset 0x40250100", kEnd},
                 4},
        ReadCase{"IndentTabAtLineStartSetsBothIndents",
                 Bytes({0x39, 0xC1}),
                 {"property 13 720 0 720", "char 0xC1", kEnd},
                 6},
        ReadCase{"IndentTabAfterTextReportsATab",
                 Bytes({0xC1, 0x39, 0xC2}),
                 {"char 0xC1", "special 1", "property 13 720 0 0", "char 0xC2", kEnd},
                 6},
        ReadCase{"CarriageReturnStartsAtTheIndentColumn",
                 Bytes({0xC1, 0x0D, 0x05}),
                 {"char 0xC1", "break 1 0 -> 0", "special 1", kEnd},
                 10},
        ReadCase{"RequiredNewLineEndsIndentation",
                 Bytes({0x39, 0xC1, 0x06, 0xC2}),
                 {"property 13 720 0 720", "char 0xC1", "break 1 0 -> 0", "property 13 0 0 0",
                  "char 0xC2", kEnd},
                 1},
        ReadCase{"LineEndKeepsIndentation",
                 Bytes({0x39, 0xC1, 0x15, 0xC2}),
                 {"property 13 720 0 720", "char 0xC1", "char 0xC2", kEnd},
                 6},
        ReadCase{"PageEndIsASpecialCharacterWithoutABreak",
                 Bytes({0x39, 0xC1, 0x40, 0x3A, 0xC2}),
                 {"property 13 720 0 720", "char 0xC1", "char 0x40", "special 4",
                  "property 13 0 0 0", "char 0xC2", kEnd},
                 1},
        ReadCase{"SuperscriptTwiceStartsOnce",
                 Bytes({0x09, 0x09, 0xC1}),
                 {"property 8 11 1 0", "char 0xC1", kEnd},
                 1},
        ReadCase{"SubscriptEndsSuperscript",
                 Bytes({0x09, 0x38, 0x38, 0x09}),
                 {"property 8 11 1 0", "property 8 11 0 0", "property 8 10 1 0",
                  "property 8 10 0 0", kEnd},
                 0},
        ReadCase{"LineEndClosesAnOpenScript",
                 Bytes({0x38, 0xC1, 0x15}),
                 {"property 8 10 1 0", "char 0xC1", "property 8 10 0 0", kEnd},
                 5},
        ReadCase{"EndInsideASequenceHeader", Bytes({0x2B, 0xD1}), {kEnd}, 0},
        ReadCase{"UnknownSequencesAreSkippedByLength",
                 Bytes({0x2B, 0xD3, 0x05, 0x01, 0xAA, 0xBB, 0xCC, 0x2B, 0xD1, 0x04, 0x02, 0xC1,
                        0xC2, 0xC3}),
                 {"char 0xC3", kEnd},
                 1}),
    [](const ::testing::TestParamInfo<ReadCase>& p) { return std::string(p.param.name); });

TEST(ReadLoop, PendingBlanksAreCappedButTheColumnStillAdvances) {
    Document doc(Concat({Repeat(0x40, 600), Bytes({0xC1})}));
    EXPECT_EQ(doc.Read(), -1);
    // Of the 600 blanks 512 are held and reported; the other 88 produce no call but still count in
    // the column, 600 + 1 = 601.
    std::vector<std::string> body(512, "char 0x40");
    body.push_back("char 0xC1");
    body.push_back(kEnd);
    EXPECT_THAT(doc.recorder.events, ElementsAreArray(WithPreamble(body)));
    EXPECT_EQ(doc.proc->column, 601);
}

TEST(ReadLoop, TabToAColumnWithLowByteZeroIsReportedAsASpace) {
    // Column 1275 tabs to 1280 = 0x500: its pending entry is 0, a space.
    Document doc(Concat({Repeat(0xC1, 1275), Bytes({0x05, 0xC2})}));
    EXPECT_EQ(doc.Read(), -1);
    const auto& events = doc.recorder.events;
    // The indexes below count back from the end in unsigned arithmetic, so a shorter list would
    // wrap around and has to stop the test here.
    ASSERT_GE(events.size(), 3u);
    EXPECT_EQ(events[events.size() - 3], "char 0x40");
    EXPECT_EQ(events[events.size() - 2], "char 0xC2");
}

TEST(ReadLoop, LengthBytesBelowTwoSkipAWholeSixteenBitCount) {
    for (const int length : {0, 1}) {
        // The bytes left to skip are the length minus 2, taken in 16 bits: 0 - 2 gives 65534 and 1
        // - 2 gives 65535.
        const size_t skipped = length == 0 ? 65534 : 65535;
        Document doc(
            Concat({Bytes({0x2B, 0xD3, length, 0x01}), Repeat(0xC1, skipped), Bytes({0xC2})}));
        EXPECT_EQ(doc.Read(), -1);
        // The filler is printable text, so skipping one byte too few would report a 0xC1, and one
        // too many would swallow the 0xC2.
        EXPECT_THAT(doc.recorder.events, ElementsAreArray(WithPreamble({"char 0xC2", kEnd})))
            << "length byte " << length;
    }
}

TEST(ReadLoop, StopAtABreakReturnsRightAfterTheBreakByte) {
    // A stop returns before the line is closed: the open superscript is never
    // reported as ended, and the next read starts at column 0 rather than at
    // the indent column.
    Document doc(Bytes({0x09, 0xC1, 0x0D, 0x05, 0xC2, 0x06, 0xC3}));
    doc.recorder.breakAnswer = [](uint32_t) { return 1; };
    EXPECT_EQ(doc.Read(), 0);
    // The three bytes taken are 0x09, 0xC1 and 0x0D, so the next read resumes at the tab.
    EXPECT_EQ(doc.Tell(), 3u);
    EXPECT_THAT(
        doc.recorder.events,
        ElementsAreArray(WithPreamble({"property 8 11 1 0", "char 0xC1", "break 1 0 -> 1"})));
    // The open superscript stays in the save data until the next read begins.
    EXPECT_EQ(doc.Save().scriptState, 1);

    doc.recorder.Clear();
    EXPECT_EQ(doc.Read(), 0);
    // A resumed read sends the preamble again and clears the script state without a call, so the
    // 0x06 that closes this line reports no end of superscript.
    EXPECT_THAT(doc.recorder.events,
                ElementsAreArray(WithPreamble({"special 1", "char 0xC2", "break 1 0 -> 1"})));
    EXPECT_EQ(doc.proc->column, 6);  // the tab went from 0 to 5, not from 5 to 10

    doc.recorder.Clear();
    // The answer is still 1 here, but the remaining text runs to the end of the document, where
    // the result is -1 whatever the host answers.
    EXPECT_EQ(doc.Read(), -1);
    EXPECT_THAT(doc.recorder.events,
                ElementsAreArray(WithPreamble({"char 0xC3", "break 2 0 -> 1"})));
}

TEST(ReadLoop, OnlyAnAnswerWithLowHalfOneStops) {
    struct Answer {
        int32_t value;
        int32_t result;
    };
    // Each value rules out a different comparison: 0x00010001 one of all 32 bits, 257 (0x0101) one
    // of the low byte alone, and 2 and 0x10000 a plain test for non-zero.
    for (const Answer a : {Answer{1, 0}, Answer{0x00010001, 0}, Answer{257, -1}, Answer{2, -1},
                           Answer{0x10000, -1}}) {
        Document doc(Bytes({0xC1, 0x0D, 0xC2}));
        doc.recorder.breakAnswer = [&](uint32_t) { return a.value; };
        EXPECT_EQ(doc.Read(), a.result) << "answer " << a.value;
    }
}

// The host is asked at the closing break too, but its answer is ignored; a host that answers 1 to
// each break still gets the -1 that ends its read loop.
TEST(ReadLoop, TheEndOfDocumentBreakCannotStopTheRead) {
    Document doc(Bytes({0xC1}));
    doc.recorder.breakAnswer = [](uint32_t) { return 1; };
    EXPECT_EQ(doc.Read(), -1);
}

TEST(ReadLoop, PreambleAnnouncesTheSavedState) {
    Document doc(Bytes({}));
    // This is a reference to the instance's own state, so the values set here are what the next
    // read starts from.
    SaveData& save = doc.Save();
    save.attr2On = 1;
    save.attr4On = 1;
    save.attr12On = 1;
    save.fontId = 0xFFFF;
    save.fontHeight = 60075;
    save.lineSpacing = 65535;  // 65535 x 65535 overflows a signed multiply
    save.spacingFactor = 65535;
    save.alignment = 4;
    save.indentLeft = 1440;
    save.scriptState = 1;
    EXPECT_EQ(doc.Read(), -1);
    // Font and attributes are announced as saved, with 65535 and 60075 printed as unsigned values.
    // Indents and alignment are announced at their starting values instead: 0 rather than 1440,
    // and 1 rather than 4.
    EXPECT_THAT(doc.recorder.events,
                ElementsAreArray({"property 13 0 0 0", "property 12 1 0 0", "property 8 2 1 0",
                                  "property 8 4 1 0", "property 8 12 1 0", "fontid 65535",
                                  "fontheight 60075", "lineheight 3 -65535 0 0", kEnd}));
    // The read also writes those starting values back. The script state is cleared with no call to
    // report it, as the list above shows.
    EXPECT_EQ(save.alignment, 1);
    EXPECT_EQ(save.indentLeft, 0);
    EXPECT_EQ(save.scriptState, 0);
}

// Shared by both column functions: input is a column for NextTabColumn and a level for
// IndentColumn. Positions are in units of 144 to a column.
struct ColumnCase {
    std::vector<int32_t> tabPos;  // the rest of the 40 positions are 0
    int16_t tabCount;
    int16_t input;
    int16_t expected;
};

// The count is set apart from the positions, so a case can make the two disagree.
void SetStops(Document& doc, const ColumnCase& c) {
    for (size_t i = 0; i < c.tabPos.size(); ++i) doc.Save().tabPos[i] = c.tabPos[i];
    doc.Save().tabCount = c.tabCount;
}

TEST(TabColumns, NextTabColumn) {
    const ColumnCase cases[] = {
        {{}, 0, 0, 5},
        {{}, 0, 3, 5},
        {{}, 0, 5, 10},
        {{}, 0, -3, 5},  // truncating remainder
        {{8 * 144, 12 * 144}, 2, 5, 8},
        {{8 * 144, 12 * 144}, 2, 8, 12},   // strictly after the column
        {{8 * 144, 12 * 144}, 2, 12, 15},  // past the last stop
        {{8 * 144, 12 * 144}, 1, 8, 10},   // only tabCount stops count
        {{70000}, 1, 0, 31},               // low 16 bits: 4464 / 144
        {{0x18000}, 1, 0, -227},           // low 16 bits as signed: -32768 / 144
        {{1000}, 1, 0, 6},                 // truncated, not rounded
    };
    for (const ColumnCase& c : cases) {
        Document doc({});
        SetStops(doc, c);
        // For column -3 the remainder is -3, and -3 + 3 + 5 gives 5. The stop 0x18000 is accepted
        // although its result, -227, lies before column 0, so the search does not judge a stop by
        // its truncated column.
        EXPECT_EQ(NextTabColumn(c.input, doc.proc), c.expected)
            << "column " << c.input << " count " << c.tabCount;
    }
}

TEST(TabColumns, ATabCountBeyondFortyInRestoredSaveDataLooksAtFortyStops) {
    // VwSetData does not validate its block. A count above 40 must not walk
    // past the table (and the record): only the 40 positions count.
    Document doc(Bytes({0x05, 0xC1}));
    // Starting from a block the module wrote itself keeps every other field valid, so the count is
    // the one thing that differs.
    uint8_t block[FFT_SAVE_DATA_SIZE];
    VwGetData(block, doc.proc);
    SaveData foreign;
    std::memcpy(&foreign, block, sizeof foreign);
    foreign.tabCount = 32767;
    std::memcpy(block, &foreign, sizeof foreign);
    VwSetData(block, doc.proc);
    EXPECT_EQ(doc.Read(), -1);
    EXPECT_EQ(doc.proc->column, 6);  // no stop among the 40: the tab went to 5
}

// The level says how many positions to walk, and the column is that of the last positive one
// reached. With none reached, as at level 0 or a negative level, it is 5.
TEST(TabColumns, IndentColumnWalksAllFortyPositions) {
    const ColumnCase cases[] = {
        {{}, 0, 1, 5},
        {{1440, 2880}, 2, 0, 5},
        {{1440, 2880}, 2, 1, 10},
        {{1440, 2880}, 2, 2, 20},
        {{1440, 2880}, 2, 3, 20},  // walk ends at the first non-positive
        {{1440, 2880}, 0, 2, 20},  // tabCount does not bound the walk
        {{1440, -1, 2880}, 3, 3, 10},
        {{1440, 2880}, 2, -32768, 5},  // level 0x8000 is negative
    };
    for (const ColumnCase& c : cases) {
        Document doc({});
        SetStops(doc, c);
        EXPECT_EQ(IndentColumn(c.input, doc.proc), c.expected) << "level " << c.input;
    }
    Document doc({});
    // Filling the whole table, with columns 1 to 40, leaves no zero to end the walk, so at level
    // 100 the size of the table must end it.
    for (int i = 0; i < 40; ++i) doc.Save().tabPos[i] = (i + 1) * 144;
    EXPECT_EQ(IndentColumn(100, doc.proc), 40);
}

TEST(TabColumns, LinesOfAnIndentedParagraphStartAtTheIndentColumn) {
    // Stops at columns 10 and 20; two indent tabs put the paragraph at 20, and
    // a tab after the carriage return goes on from there.
    Document doc(Bytes({0x39, 0x39, 0xC1, 0x0D, 0x05}));
    doc.Save().tabPos[0] = 1440;
    doc.Save().tabPos[1] = 2880;
    doc.Save().tabCount = 2;
    EXPECT_EQ(doc.Read(), -1);
    // The text ends at 21, the carriage return goes back to 20, and the tab, now past the last
    // stop, takes the next multiple of 5.
    EXPECT_EQ(doc.proc->column, 25);
    // One level for each indent tab, kept across the carriage return.
    EXPECT_EQ(doc.Save().indentLevel, 2);
}

}  // namespace
}  // namespace fft::test
