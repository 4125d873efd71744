// The markdown writer: the CommonMark it writes for listener call sequences
// as the document layer makes them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "formats/markdown/markdown_writer.h"

namespace fft::formatstest {
namespace {

using formats::MarkdownWriter;
using formats::RunStyle;
using Call = std::function<void(formats::DocumentListener&)>;

// One paragraph of runs: each a style and its content.
struct Run {
    // One style holds for the whole of `content`; a change of style within a paragraph takes
    // another Run.
    RunStyle style;
    // Played in order between StartRun and EndRun, so tabs, line breaks and page ends can fall
    // inside a styled run.
    std::vector<Call> content;
};
// The text is captured by value: the Call sits in a case table and runs much later, in Markdown(),
// when the argument is gone.
Call T(std::string text) {
    return [text](formats::DocumentListener& l) { l.Text(text); };
}
// The target names no tab stop, unlike the ones Gap() and To() make, so nothing about columns or
// alignment comes with it.
const Call kTab = [](formats::DocumentListener& l) { l.Tab(formats::TabTarget{nullptr, 720}); };
const Call kBr = [](formats::DocumentListener& l) { l.LineBreak(); };
const Call kShy = [](formats::DocumentListener& l) { l.SoftHyphen(); };

RunStyle Plain() { return {}; }
// Takes pointers to members, so one function can set any one or two of the flags; the others keep
// their defaults.
RunStyle With(bool RunStyle::*a, bool RunStyle::*b = nullptr) {
    RunStyle style;
    style.*a = true;
    // Dereferencing a null member pointer is undefined, so the second flag is set only when one
    // was passed.
    if (b != nullptr) style.*b = true;
    return style;
}
RunStyle Bold() { return With(&RunStyle::bold); }
RunStyle Strike() { return With(&RunStyle::strike); }
RunStyle BoldStrike() { return With(&RunStyle::bold, &RunStyle::strike); }
RunStyle Under() { return With(&RunStyle::underline); }
RunStyle Sup() { return With(&RunStyle::superscript); }
RunStyle Sub() { return With(&RunStyle::subscript); }

// Runs and style are copied into the closure, so the same Call can be played more than once. An
// empty `runs` gives StartParagraph directly followed by EndParagraph, which is how the cases make
// an empty paragraph.
Call Para(std::vector<Run> runs, formats::ParagraphStyle style = {}) {
    return [runs, style](formats::DocumentListener& l) {
        l.StartParagraph(style);
        for (const Run& run : runs) {
            l.StartRun(run.style);
            for (const Call& call : run.content) call(l);
            l.EndRun();
        }
        l.EndParagraph();
    };
}
// A paragraph kept line by line.
Call Kept(std::vector<Run> runs) {
    formats::ParagraphStyle style;
    // This is what lets the writer use hard line breaks or a code block: the same tab that gives a
    // code block here stays a tab in prose when the paragraph comes from Para() with its default
    // style.
    style.lines = formats::ParagraphStyle::Lines::Kept;
    return Para(std::move(runs), style);
}
Call P(std::string text) { return Para({{Plain(), {T(std::move(text))}}}); }
const Call kNewPage = [](formats::DocumentListener& l) {
    // The counter is shared by all cases in the process, so the number a case gets depends on what
    // ran before it; the first call gives 2. It suits cases where the page end becomes a plain
    // "***". Where the number shows in the expected text, use Page().
    static uint32_t number = 1;
    l.PageBreak(++number);
};
// A page end at a known page, inside a paragraph.
Call Page(uint32_t number) {
    // The table cases also play this between paragraphs, where the page end may land in the next
    // row or become a rule.
    return [number](formats::DocumentListener& l) { l.PageBreak(number); };
}
// An alignment gap of that many blanks.
Call Gap(uint32_t blanks) {
    return [blanks](formats::DocumentListener& l) {
        // Static because the target carries the stop's address, which then stays valid after the
        // call returns.
        static const formats::TabStop stop{formats::TabStop::Kind::Left, 1440, 0, 0, true};
        l.Tab(formats::TabTarget{&stop, 1440, 0, blanks});
    };
}

// Each call builds a fresh writer and returns exactly the bytes it wrote, so cases share no writer
// state.
std::string Markdown(const std::vector<Call>& calls) {
    char* data = nullptr;
    size_t size = 0;
    // The C library allocates the buffer and sets `data` and `size`; both are dependable only
    // after a flush or a close.
    std::FILE* memory = open_memstream(&data, &size);
    {
        // The inner scope destroys the writer and then the stream while `memory` is still open, so
        // nothing of theirs can touch it after fclose.
        formats::OutputStream out(memory);
        MarkdownWriter writer(out);
        // The document name shows in no expected text: with no calls between start and end the
        // result is the empty string.
        writer.StartDocument(formats::DocumentInfo{"memo.fft", 0});
        for (const Call& call : calls) call(writer);
        writer.EndDocument();
        out.Finish();
    }
    // Must come before the string is made, since closing brings the buffer and its size up to
    // date.
    std::fclose(memory);
    std::string result(data, size);
    // After fclose the buffer belongs to the caller and came from malloc, hence free; the string
    // already holds its own copy.
    std::free(data);
    return result;
}

struct Case {
    // Becomes part of the test's name through CaseName, so it must be unique within its
    // instantiation and made of letters and digits.
    const char* name;
    std::vector<Call> calls;
    std::string markdown;
};

class MarkdownOutput : public ::testing::TestWithParam<Case> {};

// The comparison is byte for byte, so `markdown` must include the blank lines between blocks and
// the single newline at the end.
TEST_P(MarkdownOutput, IsExactlyThis) {
    EXPECT_EQ(Markdown(GetParam().calls), GetParam().markdown);
}

std::string CaseName(const ::testing::TestParamInfo<Case>& info) { return info.param.name; }

// Blocks are separated by one blank line, and a paragraph of nothing but blanks adds no separator
// of its own. The bytes C2 A0 are a no-break space in UTF-8, which counts as blank here too.
INSTANTIATE_TEST_SUITE_P(
    Blocks, MarkdownOutput,
    ::testing::Values(
        Case{"EmptyDocumentIsEmpty", {}, ""},
        Case{"ParagraphsApartByABlankLine", {P("One"), P("Two")}, "One\n\nTwo\n"},
        Case{"EmptyAndBlankParagraphsWriteNothing",
             {P("One"), Para({}), P(" \t"), P("\xC2\xA0"), P("Two")},
             "One\n\nTwo\n"},
        Case{"PageEndIsAThematicBreak", {P("One"), kNewPage, P("Two")}, "One\n\n***\n\nTwo\n"},
        // Not "---", which would begin front matter for a site generator.
        Case{"EmptyFirstPageStartsWithTheBreak", {kNewPage, P("Two")}, "***\n\nTwo\n"},
        Case{"EmptyPageIsTwoBreaks",
             {P("One"), kNewPage, kNewPage, P("Two")},
             "One\n\n***\n\n***\n\nTwo\n"},
        Case{"TextSplitAnyhowIsOneParagraph",
             {Para({{Plain(), {T("Tw"), T("o wo"), T("rds")}}})},
             "Two words\n"},
        Case{"SyllableHyphenWritesNothing",
             {Para({{Plain(), {T("hy"), kShy, T("phen")}}})},
             "hyphen\n"}),
    CaseName);

// Markers must nest, with bold outside strike. When bold ends first, as in `**~~a~~**~~b~~`, the
// strike has to close before it and open again after it; when the strike ends first, bold simply
// stays open, as in `**a ~~b~~ c**`. Underline, superscript and subscript have no CommonMark
// marker and are written as HTML tags.
INSTANTIATE_TEST_SUITE_P(
    Emphasis, MarkdownOutput,
    ::testing::Values(
        Case{"EachAttribute",
             {Para({{Bold(), {T("b")}},
                    {Plain(), {T(" ")}},
                    {Strike(), {T("s")}},
                    {Plain(), {T(" ")}},
                    {Under(), {T("u")}},
                    {Plain(), {T(" x")}},
                    {Sup(), {T("2")}},
                    {Plain(), {T(" H")}},
                    {Sub(), {T("2")}},
                    {Plain(), {T("O")}}})},
             "**b** ~~s~~ <u>u</u> x<sup>2</sup> H<sub>2</sub>O\n"},
        // CommonMark reads no emphasis that starts or ends at a blank.
        Case{"BlanksAtTheEdgesMoveOutside",
             {Para({{Plain(), {T("a")}}, {Bold(), {T(" b ")}}, {Plain(), {T("c")}}})},
             "a **b** c\n"},
        Case{"BlankOnlyRunHasNoMarkers",
             {Para({{Plain(), {T("a")}}, {Bold(), {T("  ")}}, {Plain(), {T("c")}}})},
             "a  c\n"},
        Case{"RunAtParagraphEndClosesBeforeBlanks",
             {Para({{Plain(), {T("a ")}}, {Under(), {T("b\t ")}}})},
             "a <u>b</u>\n"},
        Case{"BoldGoingOnOverAStrikeIsNotReopened",
             {Para({{Bold(), {T("a ")}}, {BoldStrike(), {T("b")}}, {Bold(), {T(" c")}}})},
             "**a ~~b~~ c**\n"},
        Case{"OuterEndingFirstReopensTheInner",
             {Para({{BoldStrike(), {T("a")}}, {Strike(), {T("b")}}})},
             "**~~a~~**~~b~~\n"},
        Case{"InsideAWordIsKept",
             {Para({{Plain(), {T("un")}}, {Bold(), {T("bold")}}, {Plain(), {T("ed")}}})},
             "un**bold**ed\n"},
        // a**"b"**c would not be bold: punctuation inside, letters outside.
        Case{"PunctuationInLettersOutsideIsHtml",
             {Para({{Plain(), {T("a")}}, {Bold(), {T("\"b\"")}}, {Plain(), {T("c")}}}),
              Para({{Plain(), {T("x")}}, {Strike(), {T("(y)")}}, {Plain(), {T("z")}}})},
             "a<strong>\"b\"</strong>c\n\nx<del>(y)</del>z\n"},
        Case{"PunctuationInsideBlanksOutsideIsKept",
             {Para({{Plain(), {T("a ")}}, {Bold(), {T("\"b\"")}}, {Plain(), {T(" c")}}})},
             "a **\"b\"** c\n"},
        Case{"EmphasisOverAHardLineBreak",
             {Kept({{Bold(), {T("one"), kBr, T("two")}}})},
             "**one\\\ntwo**\n"}),
    CaseName);

// A kept paragraph becomes fenced code once it has a tab inside a line or a line that starts with
// blanks. Its text then goes out without emphasis or escapes, since Markdown would show them
// literally in a fence. The fence must outrun the longest row of backticks inside: four in the
// text give a fence of five. A line break at the very end of a paragraph adds nothing.
INSTANTIATE_TEST_SUITE_P(
    LinesAndTabs, MarkdownOutput,
    ::testing::Values(
        Case{"LineBreakIsAHardLineBreak",
             {Kept({{Plain(), {T("one"), kBr, T("two"), kBr}}})},
             "one\\\ntwo\n"},
        Case{"LineBreakBeforeAnyTextIsLeftOut", {Kept({{Plain(), {kBr, T("one")}}})}, "one\n"},
        Case{"TabInsideAProseLineIsATab",
             {Para({{Plain(), {T("Item"), kTab, T("Price")}}})},
             "Item\tPrice\n"},
        Case{
            "ProseLineStartBlanksAreLeftOut", {Para({{Plain(), {kTab, T("    four")}}})}, "four\n"},
        Case{"KeptParagraphWithATabIsCode",
             {Kept({{Plain(), {T("Item"), kTab, T("Price"), kBr, T("Tea"), kTab, T("5.00"), kBr}}}),
              P("after")},
             "```\nItem\tPrice\nTea\t5.00\n```\n\nafter\n"},
        Case{"IndentedLineIsCodeKeepingItsText",
             {Kept({{Bold(), {T("if (a*b)")}}, {Plain(), {kBr, T("  x = <y>;")}}})},
             "```\nif (a*b)\n  x = <y>;\n```\n"},
        Case{"FenceIsLongerThanBackticksInside",
             {Kept({{Plain(), {T("a"), kTab, T("````")}}})},
             "`````\na\t````\n`````\n"},
        Case{"TabsMakeNoCodeWhenLinesAreJoined",
             {Para({{Plain(), {T("  a"), kTab, T("b")}}})},
             "a\tb\n"}),
    CaseName);

// A gap differs from a tab: it is written as its number of blanks, so Gap(5) gives five spaces,
// and inside a line it does not turn the paragraph into code. At the start of a line it counts as
// indentation and does.
INSTANTIATE_TEST_SUITE_P(
    KeptLines, MarkdownOutput,
    ::testing::Values(
        // Each paragraph says how its lines arrive; the writer has no mode.
        Case{"EachParagraphIsDecidedOnItsOwn",
             {Kept({{Plain(), {T("a"), kTab, T("b")}}}), Para({{Plain(), {T("c"), kTab, T("d")}}}),
              Kept({{Plain(), {T("e"), kBr, T("f")}}})},
             "```\na\tb\n```\n\nc\td\n\ne\\\nf\n"},
        Case{"AlignmentGapInCodeIsItsBlanks",
             {Kept({{Plain(), {T("  if"), kBr, T("a"), Gap(5), T("b")}}})},
             "```\n  if\na     b\n```\n"},
        // Two spaces after a sentence: no listing.
        Case{"AlignmentGapInProseIsItsBlanks",
             {Kept({{Plain(), {T("end."), Gap(2), T("Next"), kBr, T("line")}}})},
             "end.  Next\\\nline\n"},
        Case{"AlignmentGapAtALineStartIsCode",
             {Kept({{Plain(), {T("a"), kBr, Gap(4), T("b")}}})},
             "```\na\n    b\n```\n"}),
    CaseName);

// The comment always has a blank between it and a word on the same line. A fence would show a
// comment as text, so in code the block is closed, each page gets a comment of its own, and a new
// fence opens. The lines after it stay code though "c" and "d" have neither tab nor indent,
// because the decision holds for the whole paragraph.
INSTANTIATE_TEST_SUITE_P(
    PagesInParagraphs, MarkdownOutput,
    ::testing::Values(
        Case{"PageIsACommentBetweenWords",
             {Para({{Plain(), {T("one "), Page(2), T("two")}}})},
             "one <!-- page 2 --> two\n"},
        Case{"PageWithoutABlankBeforeItGetsOne",
             {Para({{Plain(), {T("order-"), Page(3), T("entry")}}})},
             "order- <!-- page 3 --> entry\n"},
        Case{"EmphasisStaysOpenAroundThePage",
             {Para({{Bold(), {T("one "), Page(2), T("two")}}, {Plain(), {T(" three")}}})},
             "**one <!-- page 2 --> two** three\n"},
        Case{"EmphasisEndingAtThePageClosesBeforeIt",
             {Para({{Bold(), {T("one ")}}, {Plain(), {Page(2), T("two")}}})},
             "**one** <!-- page 2 --> two\n"},
        Case{"PageInAKeptParagraphEndsItsLine",
             {Kept({{Plain(), {T("one"), Page(2), T("two")}}})},
             "one <!-- page 2 -->\\\ntwo\n"},
        // Never at a line start, where it would open an HTML block.
        Case{"PageAfterALineBreakEndsTheLineBefore",
             {Kept({{Plain(), {T("one"), kBr, Page(2), T("two")}}})},
             "one <!-- page 2 -->\\\ntwo\n"},
        Case{"PageInsideABlankParagraphIsARule",
             {P("one"), Para({{Plain(), {T("  "), Page(2), T(" ")}}}), P("two")},
             "one\n\n***\n\ntwo\n"},
        Case{"PageInCodeClosesTheBlockAndOpensAnother",
             {Kept({{Plain(), {T("a"), kTab, T("b"), Page(2), Page(3), T("c"), kBr, T("d")}}})},
             "```\na\tb\n```\n\n<!-- page 2 -->\n\n<!-- page 3 -->\n\n```\nc\nd\n```\n"}),
    CaseName);

// A price table's stops: its columns start at the first-line indent and
// at a right, a centre and a decimal stop.
const formats::TabStop kStops[] = {{formats::TabStop::Kind::Right, 2880},
                                   {formats::TabStop::Kind::Centre, 4320},
                                   {formats::TabStop::Kind::Decimal, 5760, '.'}};
// Four columns for three stops: column 0 starts at the indent and has no stop, and column k has
// the position and kind of kStops[k - 1]. Keep the two arrays in step.
const formats::TableColumn kColumns[] = {{0, formats::TabStop::Kind::Left},
                                         {2880, formats::TabStop::Kind::Right},
                                         {4320, formats::TabStop::Kind::Centre},
                                         {5760, formats::TabStop::Kind::Decimal, '.'}};
// A tab to column k (1 to 3).
Call To(size_t k) {
    // Column 0 cannot be asked for: k - 1 would wrap round and index outside kStops.
    return [k](formats::DocumentListener& l) {
        l.Tab(formats::TabTarget{&kStops[k - 1], kStops[k - 1].position});
    };
}
// A row's cells as plain text, the tabs between them.
std::vector<Call> Cells(std::vector<std::string> cells) {
    // The first cell is read unconditionally, so the list must not be empty; with three stops it
    // can hold at most four cells. An empty string still makes a Text call, whereas a skipped
    // column is made by leaving out its tab, as in T("Tea"), To(3).
    std::vector<Call> calls{T(cells[0])};
    for (size_t k = 1; k < cells.size(); ++k) {
        calls.push_back(To(k));
        calls.push_back(T(cells[k]));
    }
    return calls;
}
// A paragraph whose lines are rows on the first `columns` columns.
Call Rows(std::vector<Run> runs, bool kept = false, size_t columns = 4) {
    formats::ParagraphStyle style;
    style.lines =
        kept ? formats::ParagraphStyle::Lines::Kept : formats::ParagraphStyle::Lines::Joined;
    // The full set of stops is given even when `columns` is smaller; what tells one table from
    // another in the cases is `table`.
    style.tabStops = kStops;
    // `columns` must not exceed the four entries of kColumns, which is a precondition of span's
    // first().
    style.table = std::span(kColumns).first(columns);
    return Para(std::move(runs), style);
}
// A joined paragraph holding one row. It declares four columns however many cells it is given, so
// Row({"Item", "Price"}) is a row with two columns left unfilled.
Call Row(std::vector<std::string> cells) { return Rows({{Plain(), Cells(std::move(cells))}}); }
// The second line carries the alignment of kColumns: left is "---", right "---:" and centre
// ":---:". Markdown tables have no decimal alignment, so the decimal column is written as a right
// one.
const std::string kHead = "| Item | Price | Qty | Sum |\n| --- | ---: | :---: | ---: |\n";

// A table needs a second row with the same columns, and its first row serves as the head. A row
// left alone falls back to its paragraph: text with a tab when joined, a code block when kept.
// Emphasis closes and reopens at each cell border, so a bold run over two cells gives `**Tea** |
// **5.00**`. A "|" in a cell is escaped, while "- 1" is not, because a cell is no line start.
INSTANTIATE_TEST_SUITE_P(
    Tables, MarkdownOutput,
    ::testing::Values(
        Case{"OneRowParagraphsMakeOneTable",
             {P("before"), Row({"Item", "Price", "Qty", "Sum"}), Row({"Tea", "5.00", "2", "10.00"}),
              Row({"Cake", "2.50", "1", "2.50"}), P("after")},
             "before\n\n" + kHead +
                 "| Tea | 5.00 | 2 | 10.00 |\n| Cake | 2.50 | 1 | 2.50 |\n\nafter\n"},
        Case{"KeptParagraphOfRowsIsATable",
             {Rows({{Plain(), Cells({"Item", "Price"})},
                    {Plain(), {kBr}},
                    {Plain(), Cells({"Tea", "5.00"})},
                    {Plain(), {kBr}}},
                   true, 2)},
             "| Item | Price |\n| --- | ---: |\n| Tea | 5.00 |\n"},
        Case{"RowsOfBothKindsMakeOneTable",
             {Row({"Item", "Price", "Qty", "Sum"}),
              Rows({{Plain(), Cells({"Tea", "5.00", "2", "10.00"})},
                    {Plain(), {kBr}},
                    {Plain(), Cells({"Cake", "2.50", "1", "2.50"})}},
                   true)},
             kHead + "| Tea | 5.00 | 2 | 10.00 |\n| Cake | 2.50 | 1 | 2.50 |\n"},
        Case{"ASingleRowIsAParagraph",
             {Row({"Item", "Price"}), P("after"), Rows({{Plain(), Cells({"Tea", "5.00"})}}, true)},
             "Item\tPrice\n\nafter\n\n```\nTea\t5.00\n```\n"},
        Case{"SkippedColumnsAreEmptyCells",
             {Row({"Item", "Price", "Qty", "Sum"}),
              Rows({{Plain(), {T("Tea"), To(3), T("10.00")}}}), Rows({{Plain(), {To(2), T("2")}}})},
             kHead + "| Tea | | | 10.00 |\n| | | 2 | |\n"},
        Case{"CellsKeepTheirEmphasisAndEscapes",
             {Row({"Item", "Price", "Qty", "Sum"}),
              Rows({{Bold(), {T("Tea "), To(1), T("5.00")}},
                    {Plain(), {To(2), T("a|b"), To(3), T("- 1")}}})},
             kHead + "| **Tea** | **5.00** | a\\|b | - 1 |\n"},
        Case{"PageBetweenRowsIsACommentInTheNextRow",
             {Row({"Item", "Price", "Qty", "Sum"}), Page(2), Row({"Tea", "5.00", "2", "10.00"})},
             kHead + "| <!-- page 2 --> Tea | 5.00 | 2 | 10.00 |\n"},
        Case{"PageInsideKeptRowsEndsTheRow",
             {Rows({{Plain(), Cells({"Item", "Price"})},
                    {Plain(), {Page(2)}},
                    {Plain(), Cells({"Tea", "5.00"})}},
                   true, 2)},
             "| Item | Price |\n| --- | ---: |\n| <!-- page 2 --> Tea | 5.00 |\n"},
        Case{
            "OtherColumnsBeginAnotherTable",
            {Row({"Item", "Price", "Qty", "Sum"}), Row({"Tea", "5.00", "2", "10.00"}),
             Rows({{Plain(), Cells({"Item", "Price"})}}, false, 2),
             Rows({{Plain(), Cells({"Tea", "5.00"})}}, false, 2)},
            kHead +
                "| Tea | 5.00 | 2 | 10.00 |\n\n| Item | Price |\n| --- | ---: |\n| Tea | 5.00 |\n"},
        // A memo's total, after an empty line.
        Case{"EmptyParagraphBetweenRowsKeepsTheTable",
             {Row({"Item", "Price", "Qty", "Sum"}), Row({"Tea", "5.00", "2", "10.00"}), Para({}),
              Rows({{Plain(), {T("Total"), To(3), T("10.00")}}})},
             kHead + "| Tea | 5.00 | 2 | 10.00 |\n| Total | | | 10.00 |\n"},
        Case{"PageAfterARowAloneIsARule",
             {Row({"Item", "Price"}), Page(2), P("after")},
             "Item\tPrice\n\n***\n\nafter\n"}),
    CaseName);

// Text that would be Markdown syntax, as the only content of a paragraph,
// and after a hard line break: both are line starts.
struct EscapeCase {
    const char* text;
    // Without the final newline, which both checks add.
    const char* escaped;
};

class MarkdownEscaping : public ::testing::TestWithParam<EscapeCase> {};

// Texts must not start with a blank: it would be dropped in the first check and turn the second
// one into a code block.
TEST_P(MarkdownEscaping, KeepsTheTextLiteral) {
    const EscapeCase& c = GetParam();
    EXPECT_EQ(Markdown({P(c.text)}), std::string(c.escaped) + "\n");
    // The break after "x" is itself written as a backslash and a newline, so the expected text
    // starts with that before the escaped line.
    EXPECT_EQ(Markdown({Kept({{Plain(), {T("x"), kBr, T(c.text)}}})}),
              "x\\\n" + std::string(c.escaped) + "\n");
}

// Some characters matter only where a line starts: "#", "-", "+", "=" and a number's "." or ")"
// are escaped there and left alone in "a # b - c + d 1. e". For a number the backslash goes before
// the delimiter, as in "1\.", because CommonMark takes a backslash before a digit literally. One
// backslash is enough to break "---". The others, such as "*" and "[", are escaped in mid-line
// too.
INSTANTIATE_TEST_SUITE_P(
    Text, MarkdownEscaping,
    ::testing::Values(
        EscapeCase{"# not a heading", "\\# not a heading"},
        EscapeCase{"- not a list", "\\- not a list"}, EscapeCase{"+ not a list", "\\+ not a list"},
        EscapeCase{"---", "\\---"}, EscapeCase{"===", "\\==="},
        EscapeCase{"> not a quote", "\\> not a quote"},
        EscapeCase{"1. not a list", "1\\. not a list"},
        EscapeCase{"2026) not a list", "2026\\) not a list"}, EscapeCase{"12 apples", "12 apples"},
        EscapeCase{"a # b - c + d 1. e", "a # b - c + d 1. e"},
        EscapeCase{"*x* _y_ **z**", "\\*x\\* \\_y\\_ \\*\\*z\\*\\*"},
        EscapeCase{"~~gone~~", "\\~\\~gone\\~\\~"}, EscapeCase{"`code`", "\\`code\\`"},
        EscapeCase{"[link](url)", "\\[link\\](url)"},
        EscapeCase{"<b>&amp;</b>", "\\<b\\>\\&amp;\\</b\\>"},
        EscapeCase{"back\\slash\\", "back\\\\slash\\\\"}, EscapeCase{"a | b", "a \\| b"},
        EscapeCase{"Caf\xC3\xA9 \xE2\x80\x91 ok", "Caf\xC3\xA9 \xE2\x80\x91 ok"}));

}  // namespace
}  // namespace fft::formatstest

namespace fft::formatstest {
namespace {

// `marker` must not be empty: an empty one is found at the same place for ever. The text is taken
// by value, so the caller's string is untouched.
std::string WithoutMarkers(std::string text, const std::string& marker) {
    // The search resumes at the same index because the erase has moved the following text there;
    // "****" therefore loses both pairs.
    for (size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at)) {
        text.erase(at, marker.size());
    }
    return text;
}

// A paragraph longer than the writer holds is written in pieces: nothing
// is lost, emphasis closes and opens again only between words, and a code
// block stays one block.
TEST(MarkdownLongParagraph, IsWrittenWholeInPieces) {
    // "word " is 5 bytes, so this many words come to three times the bound and the paragraph
    // cannot be held in one go.
    const size_t words = 3 * MarkdownWriter::kMaxHeldBytes / 5;  // 3 MiB of "word "
    std::vector<Call> content;
    std::string text;
    for (size_t i = 0; i < words; ++i) text += "word ";
    // Handed on in uneven pieces, as the layer's text may come.
    for (size_t at = 0; at < text.size(); at += 4093) content.push_back(T(text.substr(at, 4093)));
    const std::string bold = Markdown({Para({{Bold(), content}})});
    EXPECT_EQ(bold.substr(0, 6), "**word");
    EXPECT_EQ(bold.substr(bold.size() - 7), "word**\n");
    // Four asterisks in a row would mean that emphasis closed and reopened with no blank between.
    EXPECT_EQ(bold.find("****"), std::string::npos);
    EXPECT_EQ(bold.find("**word**"), std::string::npos) << "a piece should end between words";
    // The blank after the last word is dropped at the paragraph's end, so it is taken off the
    // expected text as well.
    text.pop_back();
    // With the markers removed, what is left must equal the input, which shows that no byte was
    // lost or doubled where pieces meet.
    EXPECT_EQ(WithoutMarkers(bold, "**"), text + "\n");

    // A piece that ends at a page end: the comment is apart from the
    // next piece's word too.
    std::string before;
    while (before.size() < MarkdownWriter::kMaxHeldBytes - 64) before += "word ";
    // `before` grows by 5 bytes until at most 64 are left below the bound, so the 80 letters
    // cannot fit in with it. It ends in a blank, which is why none is added before the comment.
    const std::string page =
        Markdown({Para({{Plain(), {T(before), Page(2), T(std::string(80, 'z'))}}})});
    EXPECT_EQ(page, before + "<!-- page 2 --> " + std::string(80, 'z') + "\n");

    // One word with no blank at all is cut where a piece ends.
    const std::string word(2 * MarkdownWriter::kMaxHeldBytes + 7, 'x');
    // The length is two full bounds and 7 bytes over. The run is plain, so a cut must leave no
    // trace: no blank, newline or marker.
    const std::string cut = Markdown({Para({{Plain(), {T(word)}}})});
    EXPECT_EQ(cut, word + "\n");

    // A listing: one fence before and one after, its lines all there.
    std::vector<Call> lines;
    std::string listing;
    // Each line is 4 bytes, "a\tb\n", so the listing's text alone is about as large as the bound.
    for (size_t i = 0; i < MarkdownWriter::kMaxHeldBytes / 4; ++i) {
        lines.push_back(T("a"));
        lines.push_back(kTab);
        lines.push_back(T("b"));
        lines.push_back(kBr);
        listing += "a\tb\n";
    }
    const std::string code = Markdown({Kept({{Plain(), lines}})});
    // A fence anywhere but at the two ends would show that a piece had closed the block; the last
    // line break adds no empty line before the closing fence.
    EXPECT_EQ(code, "```\n" + listing + "```\n");
}

// A table's row is never cut in two: one longer than the writer holds ends
// the table, and the rest of its paragraph is an ordinary one.
TEST(MarkdownLongParagraph, RowTooLongEndsTheTable) {
    // Three bytes over the bound, so this cell alone is more than the writer holds.
    const std::string word(MarkdownWriter::kMaxHeldBytes + 3, 'x');
    const std::string markdown =
        Markdown({Row({"Item", "Price", "Qty", "Sum"}), Row({"Tea", "5.00", "2", "10.00"}),
                  Rows({{Plain(), {T("Cake"), To(1), T(word), kBr, T("Jam")}}}, true)});
    // The rows before the long one are kept as a finished table. The long row's paragraph is a
    // kept one with a tab, so it becomes a code block, and "Cake", which had arrived as a cell, is
    // written there rather than lost.
    EXPECT_EQ(markdown,
              kHead + "| Tea | 5.00 | 2 | 10.00 |\n\n```\nCake\t" + word + "\nJam\n```\n");
}

}  // namespace
}  // namespace fft::formatstest
