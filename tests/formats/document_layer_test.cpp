// The document layer: the structure it hands a listener for small call
// sequences, as the module makes them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document_recorder.h"
#include "formats/encoding/codepage.h"
#include "formats/layer/document_layer.h"
#include "scripted_calls.h"

namespace fft::formatstest {
namespace {

using ::testing::ElementsAreArray;

// The first number picks the kind the recorder prints: 1 is L, 2 is R, 3 is C and 4 is D. The
// second is the character a D stop aligns on, here 0x2E, so the last one reads D.3312. Positions
// divide by 144 to give columns: 1008 is column 7, 3312 is column 23.
const std::vector<TabStopRecord> kFourKinds = {
    {1, 0, 0x20, 1008}, {2, 0, 0x20, 2160}, {3, 0, 0x20, 2880}, {4, 0x2E, 0x20, 3312}};
// What every read announces first, with the sample's font.
Step Preamble(std::vector<Step> also = {}) {
    // The extra steps are captured by value, because the returned step runs long after the
    // argument is gone. They run before the font and line height, so an attribute announced again
    // here comes ahead of the font, as the cases that continue after a stop need it.
    return [also](formats::DocumentWriter& w) {
        Records(kFourKinds)(w);
        Indents(0, 0)(w);
        Align(1)(w);
        for (const Step& step : also) step(w);
        Font(1, 20)(w);
        LineHeight(240)(w);
    };
}

// Plays the steps into a layer between a fixed opening and closing, and returns what the recorder
// heard. The defaults are the plainest setting: line ends joined and no ASCII replacement.
std::vector<std::string> Layer(const std::vector<Step>& steps,
                               formats::LineEnds lineEnds = formats::LineEnds::Join,
                               bool plain = false) {
    formats::WriterOptions options;
    options.codePage = &Page37();
    options.name = "memo.fft";
    options.lineEnds = lineEnds;
    options.plain = plain;
    DocumentRecorder recorder;
    {
        // The recorder is declared outside this block, so it outlives the layer that writes to it,
        // and its lines are read only after the layer has been destroyed.
        formats::DocumentLayer layer(recorder, options);
        layer.Opened(0, FileTypeInfo{});
        layer.Sectioned(0);
        for (const Step& step : steps) step(layer);
        layer.ReadDone(-1);
        // Called whether or not the steps held a DocumentEnd, so a step list may stop with a
        // paragraph, run or attribute still open.
        layer.Finished();
    }
    // Checked here so that each test using this helper also proves that opened elements are closed
    // in order; a mismatch prints the recorder's faults beside the failing comparison.
    EXPECT_TRUE(recorder.Balanced()) << ::testing::PrintToString(recorder.faults);
    return recorder.lines;
}

// The lines between "doc" and "/doc", for tables that need not repeat the
// frame.
std::vector<std::string> Body(const std::vector<std::string>& lines) {
    // With fewer than two lines, begin() + 1 and end() - 1 would form an invalid range. An empty
    // body makes the caller's comparison fail instead of crashing.
    if (lines.size() < 2) return {};
    return {lines.begin() + 1, lines.end() - 1};
}

struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<std::string> body;  // between "doc" and "/doc"
    // Rows that leave this out run in Join mode, where a line end writes nothing.
    formats::LineEnds lineEnds = formats::LineEnds::Join;
};

class Structure : public ::testing::TestWithParam<Case> {};

TEST_P(Structure, IsHandedOnBalanced) {
    const Case& c = GetParam();
    // The comparison is exact and ordered, so an extra run or an empty paragraph fails just as a
    // missing one does.
    EXPECT_THAT(Body(Layer(c.steps, c.lineEnds)), ElementsAreArray(c.body));
}

// Formatting is settled when the paragraph ends, not when its text arrives: Align(4) after "a"
// still justifies the whole of "ab", while Align(1) with no text after it is left for the next
// paragraph. A run is split only where the style of actual text differs, so switching an attribute
// off and on again between two texts keeps one run. Among the specials, 6 gives a no-break space
// (C2 A0) and 7 a hyphen, both inside the text; 8, 9 and 10 come out as symbols, and 5 and 11
// leave no trace.
INSTANTIATE_TEST_SUITE_P(
    Layer, Structure,
    ::testing::Values(
        Case{"IndentTabAtTheStartIndentsItsParagraph",
             {Indents(720, 720), Text("Item one"), Paragraph(), Indents(0, 0), Text("After"),
              Paragraph()},
             {"para first=720 left=720", "run", "text \"Item one\"", "/run", "/para", "para", "run",
              "text \"After\"", "/run", "/para"}},
        // "1." at column 0, a tab to column 5, the indent tab's left indent
        // for the lines that follow: one paragraph, first line at 0.
        Case{"HangingIndentBelongsToTheSameParagraph",
             {Text("1."), Tab(), Indents(720, 0), Text("First"), LineEnd(), Text("second"),
              Paragraph(), Indents(0, 0), Text("Next"), Paragraph()},
             {"para kept left=720", "run", "text \"1.\"", "tab @720 from=288", "text \"First\"",
              "br", "text \"second\"", "/run", "/para", "para kept", "run", "text \"Next\"", "/run",
              "/para"},
             formats::LineEnds::Newline},
        Case{"AlignmentSetBackAtTheEndActsOnTheNext",
             {Align(4), Text("wide"), Align(1), Paragraph(), Text("narrow"), Paragraph()},
             {"para justified", "run", "text \"wide\"", "/run", "/para", "para", "run",
              "text \"narrow\"", "/run", "/para"}},
        Case{"ChangesAfterTextInAParagraphApplyToIt",
             {Text("a"), Align(4), LineHeight(300), Text("b"), Paragraph()},
             {"para justified line=300", "run", "text \"ab\"", "/run", "/para"}},
        Case{"StopInTheMiddleOfAnAttribute",
             {Preamble(), On(2), On(11), Text("ab"), Paragraph(), NextRead(),
              // The next read announces bold again, superscript not.
              Preamble({On(2)}), Text("cd"), Off(2), Text("e"), Paragraph()},
             {"para line=240 tabs=L1008,R2160,C2880,D.3312", "run font=1 size=20 b sup",
              "text \"ab\"", "/run", "/para", "para line=240 tabs=L1008,R2160,C2880,D.3312",
              "run font=1 size=20 b", "text \"cd\"", "/run", "run font=1 size=20", "text \"e\"",
              "/run", "/para"}},
        Case{"PageEndInsideARun",
             {On(2), Text("ab"), PageEnd(), Text("cd"), Off(2), Paragraph()},
             {"para", "run b", "text \"ab\"", "page 2", "text \"cd\"", "/run", "/para"}},
        Case{"FontChangeInsideAParagraph",
             {Font(1, 24), Text("ab"), Font(2, 20), Text("cd"), Font(2, 20), Text("ef"),
              Paragraph()},
             {"para", "run font=1 size=24", "text \"ab\"", "/run", "run font=2 size=20",
              "text \"cdef\"", "/run", "/para"}},
        Case{"ReannouncementsMakeNoNewRuns",
             {Preamble({On(4)}), Text("ab"), Preamble({On(4)}), Text("cd"), Paragraph()},
             {"para line=240 tabs=L1008,R2160,C2880,D.3312", "run font=1 size=20 u",
              "text \"abcd\"", "/run", "/para"}},
        Case{"AttributeOffAndOnAtOnceMakesNoNewRun",
             {On(12), Text("ab"), Off(12), On(12), Text("cd"), Paragraph()},
             {"para", "run s", "text \"abcd\"", "/run", "/para"}},
        Case{"EmptyParagraphIsABlankLine",
             {Text("a"), Paragraph(), Paragraph(), Text("b"), Paragraph()},
             {"para", "run", "text \"a\"", "/run", "/para", "para", "/para", "para", "run",
              "text \"b\"", "/run", "/para"}},
        Case{"TwoPageEndsInsideAParagraphStayInIt",
             {Text("a"), PageEnd(), PageEnd(), Text("b"), PageEnd()},
             {"para", "run", "text \"a\"", "page 2", "page 3", "text \"b\"", "/run", "/para"}},
        Case{"PageEndsBetweenParagraphsAreEmptyPages",
             {Text("a"), Paragraph(), PageEnd(), PageEnd(), Text("b"), PageEnd()},
             {"para", "run", "text \"a\"", "/run", "/para", "page 2", "page 3", "para", "run",
              "text \"b\"", "/run", "/para"}},
        Case{"SpecialsAndSymbols",
             {Text("a"), Special(6), Special(7), Syllable(), Special(8), Special(9), Special(10),
              Special(5), Special(11), Paragraph()},
             {"para", "run", "text \"a\xC2\xA0-\"", "shy", "symbol 8", "symbol 9", "symbol 10",
              "/run", "/para"}}),
    [](const ::testing::TestParamInfo<Case>& param) { return std::string(param.param.name); });

TEST(Layer, EmptyDocumentHasNoParagraphs) {
    // Not even one empty paragraph may appear here; a blank line needs an explicit Paragraph step,
    // as in EmptyParagraphIsABlankLine.
    EXPECT_THAT(Layer({}), ElementsAreArray({"doc", "/doc"}));
    // Formatting alone makes no paragraph.
    EXPECT_THAT(Layer({Preamble({On(2)}), DocumentEnd()}), ElementsAreArray({"doc", "/doc"}));
}

// What MakeWriter hands out for a format on the layer: the listener inside.
TEST(Layer, LayeredWriterOwnsItsListener) {
    formats::WriterOptions options;
    options.codePage = &Page37();
    formats::LayeredWriter<DocumentRecorder> writer(options);
    // The calls go through the base class, as they would for a caller that knows nothing of the
    // listener. No Paragraph step follows the text, so the closing "/run" and "/para" must come
    // from Finished.
    formats::DocumentWriter& w = writer;
    w.Opened(0, FileTypeInfo{});
    Text("a")(w);
    w.Finished();
    EXPECT_THAT(writer.listener().lines,
                ElementsAreArray({"doc", "para", "run", "text \"a\"", "/run", "/para", "/doc"}));
}

TEST(Layer, EndOfDocumentClosesEverythingOpen) {
    // One expected list serves both endings below. The font, attributes and indents are all set
    // before the first text, so they show on the opening lines, and the run closes before the
    // paragraph.
    const std::vector<std::string> closed = {"doc",
                                             "para first=720 left=720",
                                             "run font=3 size=36 b u sub",
                                             "text \"ab\"",
                                             "/run",
                                             "/para",
                                             "/doc"};
    const std::vector<Step> open = {Font(3, 36),       On(2),     On(4), On(10),
                                    Indents(720, 720), Text("ab")};
    std::vector<Step> ended = open;
    ended.push_back(DocumentEnd());
    // The end is final: this text must leave no trace, or the result would differ from the list
    // above.
    ended.push_back(Text("ignored after the end"));
    EXPECT_THAT(Layer(ended), ElementsAreArray(closed));
    // A document that stops without its end break is closed by Finished.
    EXPECT_THAT(Layer(open), ElementsAreArray(closed));
}

TEST(Layer, TrailingPageEndLeavesNoEmptyPage) {
    // A page end is held until something follows it. Here nothing does, so "page 2" is never
    // written; in PageEndsBetweenParagraphsAreEmptyPages the text "b" follows and both pages
    // appear.
    EXPECT_THAT(Layer({Text("a"), Paragraph(), PageEnd(), DocumentEnd()}),
                ElementsAreArray({"doc", "para", "run", "text \"a\"", "/run", "/para", "/doc"}));
}

// Columns: one per character shown; tab targets by the rule of the list in
// force, else the next multiple of 5 columns.
TEST(Layer, TabsLandOnEachKindOfStop) {
    // a at 0; L1008 is column 7; b at 7; R2160 column 15; C2880 column
    // 20; D.3312 column 23; c at 23; no stop after 24: column 25.
    EXPECT_THAT(Body(Layer({Records(kFourKinds), Text("a"), Tab(), Text("b"), Tab(), Tab(), Tab(),
                            Text("c"), Tab(), Paragraph()})),
                ElementsAreArray({"para tabs=L1008,R2160,C2880,D.3312", "run", "text \"a\"",
                                  "tab L1008 from=144", "text \"b\"", "tab R2160 from=1152",
                                  "tab C2880 from=2160", "tab D.3312 from=2880", "text \"c\"",
                                  "tab @3600 from=3456", "/run", "/para"}));
}

// Positions are columns times 144. "abc" ends at 3 * 144 = 432, and the next multiple of 5 columns
// is 720. In the indented case "a" ends in column 11, so its tab runs from 1584 to column 15 at
// 2160; after the break "b" ends in column 6, so its tab runs from 864 to 1440.
TEST(Layer, TabColumnsStartAtTheIndents) {
    // Without stops: from column 3 to 5, then 10.
    EXPECT_THAT(Body(Layer({Text("abc"), Tab(), Tab(), Paragraph()})),
                ElementsAreArray({"para", "run", "text \"abc\"", "tab @720 from=432",
                                  "tab @1440 from=720", "/run", "/para"}));
    // The first line starts at its first-line indent's column (10), a line
    // after a break at the left indent's (5); the space a line end writes
    // counts one column.
    EXPECT_THAT(
        Body(Layer({Indents(720, 1440), Text("a"), Tab(), LineEnd(), Text("b"), Tab(), Paragraph()},
                   formats::LineEnds::Newline)),
        ElementsAreArray({"para kept first=1440 left=720", "run", "text \"a\"",
                          "tab @2160 from=1584", "br", "text \"b\"", "tab @1440 from=864", "/run",
                          "/para"}));
    // A tab right after the line end gets no space before it: it still starts at 4 * 144 = 576.
    EXPECT_THAT(
        Body(Layer({Text("abcd"), LineEnd(), Tab(), Paragraph()}, formats::LineEnds::Space)),
        ElementsAreArray({"para", "run", "text \"abcd\"", "tab @720 from=576", "/run", "/para"}));
    // Text after the line end does bring the space, so "abcd e" is 6 columns wide. The tab starts
    // at 864, already past column 5, and goes on to column 10 at 1440.
    EXPECT_THAT(Body(Layer({Text("abcd"), LineEnd(), Text("e"), Tab(), Paragraph()},
                           formats::LineEnds::Space)),
                ElementsAreArray(
                    {"para", "run", "text \"abcd e\"", "tab @1440 from=864", "/run", "/para"}));
}

// The first tab lands on R1440, the only stop then in force, and "x" ends in column 11 at 1584.
// The second list no longer has that stop, yet the paragraph must still carry it, or the first tab
// would have nothing to land on. So tabs holds the newer list's L2880 followed by R1440, while the
// table columns are in order of position and begin at L0.
TEST(Layer, TabKeepsItsStopWhenTheListChangesLater) {
    EXPECT_THAT(
        Body(Layer({Records({{2, 0, 0x20, 1440}}), Tab(), Text("x"), Records({{1, 0, 0x20, 2880}}),
                    Tab(), Text("y"), Paragraph()})),
        ElementsAreArray({"para tabs=L2880,R1440 table=L0,R1440,L2880", "run", "tab R1440 from=0",
                          "text \"x\"", "tab L2880 from=1584", "text \"y\"", "/run", "/para"}));
}

struct LineEndCase {
    formats::LineEnds mode;
    std::vector<std::string> wrapped;     // "one" line end "two" line end, paragraph end
    std::vector<std::string> hyphenated;  // "hy", syllable hyphen, line end, "phen"
};

class LineEnds : public ::testing::TestWithParam<LineEndCase> {};

// Both texts run in the same mode: the first shows line ends between words and just before the
// paragraph end, the second a line end right after a syllable hyphen.
TEST_P(LineEnds, FollowTheMode) {
    const LineEndCase& c = GetParam();
    EXPECT_THAT(Body(Layer({Text("one"), LineEnd(), Text("two"), LineEnd(), Paragraph()}, c.mode)),
                ElementsAreArray(c.wrapped));
    EXPECT_THAT(Body(Layer({Text("hy"), Syllable(), LineEnd(), Text("phen"), Paragraph()}, c.mode)),
                ElementsAreArray(c.hyphenated));
}

// Where lines are joined, the syllable hyphen stays a soft one ("shy") and no space follows it, so
// the word closes up again. Where line breaks are kept, the hyphen was really at the end of a line
// and becomes a plain "-" in the text. Newline mode also writes a break for the line end just
// before the paragraph end, which the other two modes drop.
INSTANTIATE_TEST_SUITE_P(
    Layer, LineEnds,
    ::testing::Values(
        LineEndCase{formats::LineEnds::Join,
                    {"para", "run", "text \"onetwo\"", "/run", "/para"},
                    {"para", "run", "text \"hy\"", "shy", "text \"phen\"", "/run", "/para"}},
        // No space after the last line end: the paragraph ends there.
        LineEndCase{formats::LineEnds::Space,
                    {"para", "run", "text \"one two\"", "/run", "/para"},
                    {"para", "run", "text \"hy\"", "shy", "text \"phen\"", "/run", "/para"}},
        LineEndCase{
            formats::LineEnds::Newline,
            {"para kept", "run", "text \"one\"", "br", "text \"two\"", "br", "/run", "/para"},
            {"para kept", "run", "text \"hy-\"", "br", "text \"phen\"", "/run", "/para"}}),
    [](const ::testing::TestParamInfo<LineEndCase>& param) {
        // The name becomes part of the test's name, so it must be unique among the rows and hold
        // only letters, digits and underscores.
        return std::string(formats::LineEndsName(param.param.mode));
    });

// Each line end here has a reason to add nothing: the first follows a blank, the second a hyphen,
// and the third stands before a no-break space. The expected text is split before the "d" because
// a hex escape takes in every hex digit after it, and d is one.
TEST(Layer, SpaceModeAddsNoSpaceNextToABlankOrAfterAHyphen) {
    EXPECT_THAT(Body(Layer({Text("a "), LineEnd(), Text("b"), Special(7), LineEnd(), Text("c"),
                            LineEnd(), Special(6), Text("d"), Paragraph()},
                           formats::LineEnds::Space)),
                ElementsAreArray({"para", "run",
                                  "text \"a b-"
                                  "c\xC2\xA0"
                                  "d\"",
                                  "/run", "/para"}));
}

// In space mode a line end looks only at the last text before it: a hyphen
// after earlier text, or a blank earlier in the line, must not keep the
// space away once other text has come since.
TEST(Layer, SpaceModeLooksOnlyAtTheLastTextBeforeALineEnd) {
    struct SpaceCase {
        const char* name;
        std::vector<Step> steps;
        std::vector<std::string> body;
    };
    // The first four rows vary what stands last before the line end; "phen", "b" and the "b" after
    // a tab earn a space, a syllable hyphen does not. The others turn on empty lines: a second
    // line end with nothing or only blanks since the first ends the paragraph, and those blanks
    // are dropped. A line end before any text adds no space, and one before " c" adds none either,
    // so "b c" has a single blank.
    const std::vector<SpaceCase> cases = {
        {"text after a syllable hyphen",
         {Text("hy"), Syllable(), Text("phen"), LineEnd(), Text("x"), Paragraph()},
         {"para", "run", "text \"hy\"", "shy", "text \"phen x\"", "/run", "/para"}},
        {"text after a required hyphen",
         {Text("a"), Special(7), Text("b"), LineEnd(), Text("c"), Paragraph()},
         {"para", "run",
          "text \"a-"
          "b c\"",
          "/run", "/para"}},
        {"text after a tab",
         {Text("a"), Tab(), Text("b"), LineEnd(), Text("c"), Paragraph()},
         {"para", "run", "text \"a\"", "tab @720 from=144", "text \"b c\"", "/run", "/para"}},
        {"a syllable hyphen last",
         {Text("a"), Syllable(), LineEnd(), Text("b"), Paragraph()},
         {"para", "run", "text \"a\"", "shy", "text \"b\"", "/run", "/para"}},
        {"a line of blanks ends the paragraph",
         {Text("a"), LineEnd(), Text("  "), LineEnd(), Text("b"), Paragraph()},
         {"para", "run", "text \"a\"", "/run", "/para", "para", "run", "text \"b\"", "/run",
          "/para"}},
        {"an empty line ends the paragraph",
         {Text("a"), LineEnd(), LineEnd(), Text("b"), LineEnd(), Text(" c"), Paragraph()},
         {"para", "run", "text \"a\"", "/run", "/para", "para", "run", "text \"b c\"", "/run",
          "/para"}},
        {"a line end at the start of a paragraph",
         {Text("a"), Paragraph(), LineEnd(), Text("b"), Paragraph()},
         {"para", "run", "text \"a\"", "/run", "/para", "para", "run", "text \"b\"", "/run",
          "/para"}},
    };
    for (const SpaceCase& c : cases) {
        // The row's name goes into the message because all rows share one test, and the lines
        // alone would not tell which one failed.
        EXPECT_THAT(Body(Layer(c.steps, formats::LineEnds::Space)), ElementsAreArray(c.body))
            << c.name;
    }
}

TEST(Layer, PlainWritesAsciiForTheSpecialSpacesAndHyphens) {
    // The plain flag turns the no-break space into an ordinary blank; without it the same
    // Special(6) gives the bytes C2 A0, as in SpecialsAndSymbols.
    EXPECT_THAT(Body(Layer({Text("a"), Special(6), Special(7), Paragraph()},
                           formats::LineEnds::Join, true)),
                ElementsAreArray({"para", "run", "text \"a -\"", "/run", "/para"}));
}

// A paragraph that never ends is handed on in pieces with the style known
// when it outgrew the bound; nothing is lost.
TEST(Layer, ParagraphThatNeverEndsIsBounded) {
    // Three times the bound, so the paragraph has to be started well before its end. Being static,
    // the constant can be used in the step below without a capture.
    static constexpr size_t kLetters = formats::DocumentLayer::kMaxHeldBytes * 3;
    std::vector<Step> steps = {Align(4),
                               [](formats::DocumentWriter& w) {
                                   for (size_t i = 0; i < kLetters; ++i) w.EmitChar(0xC1);  // A
                               },
                               Align(1), Indents(720, 720), Text("z"),
                               // A stop the started paragraph was not given.
                               Records({{2, 0, 0x20, 460000000}}), Tab(), Paragraph()};
    const std::vector<std::string> lines = Layer(steps);
    // The eight lines are doc, para, run, text, tab, /run, /para and /doc. The fixed indexes below
    // rest on this count, so the test stops here if it differs.
    ASSERT_EQ(lines.size(), 8u);
    // The paragraph was handed on while Align(4) was in force. Align(1) and the indents come too
    // late to change it, although text follows them and they would otherwise have applied.
    EXPECT_EQ(lines[1], "para justified");
    // The pieces show up as one text line, so a lost, doubled or reordered piece would change the
    // length or the end of this string.
    EXPECT_EQ(lines[3], "text \"" + std::string(kLetters, 'A') + "z\"");
    // The tab still reaches the position of the stop, but is written with "@" because the
    // paragraph was started without that stop. It begins after all the letters and the "z". The
    // stop must lie to the right of that point, (kLetters + 1) * 144, so a much larger holding
    // bound would need a larger position here.
    EXPECT_EQ(lines[4], "tab @460000000 from=" + std::to_string((kLetters + 1) * 144));
}

// The author's document rebuilt from the module's calls: a page end inside
// a paragraph, each paragraph's line ends decided in auto mode, empty
// printed lines, alignment gaps, blanks at style edges and tables.
struct ShapeCase {
    const char* name;
    // There is no default, unlike in Case, so each row names the mode its result depends on.
    formats::LineEnds mode;
    std::vector<Step> steps;
    std::vector<std::string> body;
};

class Shape : public ::testing::TestWithParam<ShapeCase> {};

// About page ends: one inside a paragraph stays inside it, but after the word it splits or the
// blank that separates the words, so "ment " and "and " close their pages. In a kept paragraph the
// page end takes the place of the last line break, so no "br" follows "B". One with no more text
// before the paragraph ends is written after "/para".
TEST_P(Shape, RebuildsTheAuthorsDocument) {
    const ShapeCase& c = GetParam();
    // About styles: blanks and a tab that open an underlined run go to the run before, giving "is
    // " and then "under". Blanks just before a kept line break leave the underlined run for one
    // without it, so "word ", a break and "x" make three runs.
    EXPECT_THAT(Body(Layer(c.steps, c.mode)), ElementsAreArray(c.body));
}

// In auto mode the layer decides for each paragraph: the rows show 52-character prose lines joined
// with spaces, and a short line followed by an indented one kept as "para kept".
const auto kSpace = formats::LineEnds::Space;
const auto kAuto = formats::LineEnds::Auto;
const auto kNewline = formats::LineEnds::Newline;

// About gaps and tables: in kept lines two or more blanks become a tab to a left stop where the
// next text starts. "Total" ends at 5 * 144 = 720 and four blanks later "12" starts at 1296, while
// the single blank in "Tax 1" stays text. Joined prose keeps its double blanks. A table lists L0
// and the stops a row really uses, so the "Tea" row has no D,3312; the comma there is the stop's
// align character, 0x2C. Joined lines, or a kept line without a tab, give no table.
INSTANTIATE_TEST_SUITE_P(
    Layer, Shape,
    ::testing::Values(
        // The word a syllable hyphen split over the page end is whole on
        // the page where it starts.
        ShapeCase{
            "AHyphenatedWordStaysOnItsPage",
            kAuto,
            {Text("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kk docu"), Syllable(),
             PageEnd(), Text("ment goes on"), Paragraph()},
            {"para", "run", "text \"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kk docu\"",
             "shy", "text \"ment \"", "page 2", "text \"goes on\"", "/run", "/para"}},
        // The page end also ends the line: the words stay apart, the space
        // before the page.
        ShapeCase{"APageEndSeparatesWords",
                  kSpace,
                  {Text("and"), LineEnd(), PageEnd(), Text("more"), Paragraph()},
                  {"para", "run", "text \"and \"", "page 2", "text \"more\"", "/run", "/para"}},
        ShapeCase{"APageEndInAKeptParagraphIsItsLineBreak",
                  kNewline,
                  {Text("A"), LineEnd(), Text("B"), LineEnd(), PageEnd(), Text("C"), Paragraph()},
                  {"para kept", "run", "text \"A\"", "br", "text \"B\"", "page 2", "text \"C\"",
                   "/run", "/para"}},
        ShapeCase{"APageEndAtTheEndOfAParagraphComesAfterIt",
                  kAuto,
                  {Text("a"), PageEnd(), Paragraph(), Text("b"), Paragraph()},
                  {"para", "run", "text \"a\"", "/run", "/para", "page 2", "para", "run",
                   "text \"b\"", "/run", "/para"}},
        ShapeCase{"WrappedProseIsJoined",
                  kAuto,
                  {Text("aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kk"), LineEnd(),
                   Text("llll mmmm nnnn oooo pppp qqqq rrrr ssss tttt uuuu vv"), LineEnd(),
                   Text("gg"), Paragraph()},
                  {"para", "run",
                   "text \"aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kk llll mmmm nnnn "
                   "oooo pppp qqqq rrrr ssss tttt uuuu vv gg\"",
                   "/run", "/para"}},
        ShapeCase{"AnIndentedListingIsKeptAndItsIndentIsAGap",
                  kAuto,
                  {Text("IF X"), Syllable(), LineEnd(), Text("   GO TO 10"), Paragraph()},
                  {"para kept tabs=L432", "run", "text \"IF X-\"", "br", "tab L432 from=0 blanks=3",
                   "text \"GO TO 10\"", "/run", "/para"}},
        ShapeCase{"BlanksInsideAKeptLineAlignTheTextAfterThem",
                  kNewline,
                  {Text("Total    12"), LineEnd(), Text("Tax 1"), Paragraph()},
                  {"para kept tabs=L1296", "run", "text \"Total\"", "tab L1296 from=720 blanks=4",
                   "text \"12\"", "br", "text \"Tax 1\"", "/run", "/para"}},
        ShapeCase{"AGapToADocumentsLeftStopLandsOnIt",
                  kNewline,
                  {Records({{0, 0, 0x20, 1296}}), Text("Total    12"), LineEnd(), Text("Tax"),
                   Paragraph()},
                  {"para kept tabs=L1296", "run", "text \"Total\"", "tab L1296 from=720 blanks=4",
                   "text \"12\"", "br", "text \"Tax\"", "/run", "/para"}},
        ShapeCase{"BlanksInJoinedProseStayBlanks",
                  kAuto,
                  {Text("wide  gap aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kk"),
                   LineEnd(), Text("next"), Paragraph()},
                  {"para", "run",
                   "text \"wide  gap aaaa bbbb cccc dddd eeee ffff gggg hhhh iiii jjjj kk next\"",
                   "/run", "/para"}},
        ShapeCase{
            "AnEmptyPrintedLineEndsTheParagraph",
            kAuto,
            {Text("one"), LineEnd(), Text("  "), LineEnd(), LineEnd(), Text("two"), Paragraph()},
            {"para", "run", "text \"one\"", "/run", "/para", "para", "run", "text \"two\"", "/run",
             "/para"}},
        ShapeCase{
            "BlanksOpeningARunTakeTheStyleBefore",
            kAuto,
            {Text("is"), On(4), Text(" under"), Off(4), Paragraph()},
            {"para", "run", "text \"is \"", "/run", "run u", "text \"under\"", "/run", "/para"}},
        ShapeCase{"ATabOpeningARunTakesTheStyleBefore",
                  kAuto,
                  {Text("Item"), On(4), Tab(), Text("Qty"), Off(4), Paragraph()},
                  {"para", "run", "text \"Item\"", "tab @720 from=576", "/run", "run u",
                   "text \"Qty\"", "/run", "/para"}},
        ShapeCase{"BlanksBeforeALineEndAreNotUnderlined",
                  kNewline,
                  {On(4), Text("word "), LineEnd(), Text("x"), Off(4), Paragraph()},
                  {"para kept", "run u", "text \"word\"", "/run", "run", "text \" \"", "br", "/run",
                   "run u", "text \"x\"", "/run", "/para"}},
        ShapeCase{
            "RowsOnStopsAreATable",
            kAuto,
            {Records({{2, 0, 0x20, 2160}, {4, 0x2C, 0x20, 3312}}), Text("Item"), Tab(), Text("12"),
             Tab(), Text("1,50"), Paragraph(), Text("Tea"), Tab(), Text("3"), Paragraph()},
            {"para tabs=R2160,D,3312 table=L0,R2160,D,3312", "run", "text \"Item\"",
             "tab R2160 from=576", "text \"12\"", "tab D,3312 from=2448", "text \"1,50\"", "/run",
             "/para", "para tabs=R2160,D,3312 table=L0,R2160", "run", "text \"Tea\"",
             "tab R2160 from=432", "text \"3\"", "/run", "/para"}},
        ShapeCase{"LinesJoinedAreNoRows",
                  kSpace,
                  {Records({{2, 0, 0x20, 2160}, {2, 0, 0x20, 4320}}), Text("Item"), Tab(),
                   Text("12"), LineEnd(), Text("Tax"), Tab(), Text("3"), Paragraph()},
                  {"para tabs=R2160,R4320", "run", "text \"Item\"", "tab R2160 from=576",
                   "text \"12 Tax\"", "tab R4320 from=3024", "text \"3\"", "/run", "/para"}},
        ShapeCase{"ALineWithoutATabIsNoRow",
                  kNewline,
                  {Records({{2, 0, 0x20, 2160}}), Text("Item"), Tab(), Text("12"), LineEnd(),
                   Text("Total"), Paragraph()},
                  {"para kept tabs=R2160", "run", "text \"Item\"", "tab R2160 from=576",
                   "text \"12\"", "br", "text \"Total\"", "/run", "/para"}}),
    [](const ::testing::TestParamInfo<ShapeCase>& param) { return std::string(param.param.name); });

// An alignment gap is found wherever its two spaces stand in the held
// text, and only where two stand side by side.
TEST(Layer, FindsAnAlignmentGapAtEveryPlace) {
    // Starting at 0 covers a gap that opens the line; the rest moves it through 24 further places.
    // For at = 3 the text is "xxx  y", and the tab runs from 3 * 144 = 432 to 5 * 144 = 720. The
    // second line "z" and Newline mode make this a kept paragraph, since blanks in joined text
    // stay as they are.
    for (size_t at = 0; at <= 24; ++at) {
        SCOPED_TRACE(at);
        const std::string before(at, 'x');
        const std::string from = std::to_string(at * 144);
        const std::string to = std::to_string((at + 2) * 144);
        EXPECT_THAT(Body(Layer({Text(before + "  y"), LineEnd(), Text("z"), Paragraph()},
                               formats::LineEnds::Newline)),
                    ::testing::Contains("tab L" + to + " from=" + from + " blanks=2"));
        // Several single blanks, never two together, must give no tab at all. The match is on how
        // a line starts, so it looks for tab lines and not for a "tabs=" inside the paragraph
        // line.
        EXPECT_THAT(Body(Layer({Text(before + " y x y"), LineEnd(), Text("z"), Paragraph()},
                               formats::LineEnds::Newline)),
                    ::testing::Not(::testing::Contains(::testing::StartsWith("tab"))));
    }
}

}  // namespace
}  // namespace fft::formatstest
