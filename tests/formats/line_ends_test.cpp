// Line ends (special 2) and --plain in the formats that carry the text:
// text, json and html, over scripted routine calls, in each --line-ends mode.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "formats/encoding/codepage.h"
#include "formats/text/text_builder.h"
#include "scripted_calls.h"
#include "writer_harness.h"

namespace fft::formatstest {
namespace {

// Plays a script written as characters: ASCII text is SOEmitChar of its
// code page 037 byte, and
//   |  a line end (special 2)    ~  a syllable hyphen (special 3)
//   =  a required hyphen (7)     _  special 6         \t  a tab (special 1)
//   #  a page end (special 4)    ^  byte 0xE1, the numeric space
//   \n a paragraph break
// The end of the document follows the script.
void Play(formats::DocumentWriter& w, std::string_view script) {
    for (const char c : script) {
        switch (c) {
            case '|': w.EmitSpecial(2); break;
            case '~': w.EmitSpecial(3); break;
            case '=': w.EmitSpecial(7); break;
            case '_': w.EmitSpecial(6); break;
            case '\t': w.EmitSpecial(1); break;
            case '#': w.EmitSpecial(4); break;
            case '^': w.EmitChar(0xE1); break;
            case '\n': w.EmitBreak(FFT_BREAK_PARAGRAPH, 0); break;
            default: {
                const unsigned b = ByteOf(c);
                ASSERT_LT(b, 256u) << "no byte for '" << c << "'";
                w.EmitChar(b);
            }
        }
    }
    w.EmitBreak(FFT_BREAK_DOCUMENT, 0);
}

formats::WriterOptions Options(formats::LineEnds mode, bool plain = false) {
    formats::WriterOptions options;
    options.codePage = &Page37();
    options.name = "doc.fft";
    options.lineEnds = mode;
    options.plain = plain;
    return options;
}

std::string Run(formats::Format format, const formats::WriterOptions& options,
                std::string_view script) {
    return RunWriter(format, options, [&](formats::DocumentWriter& w) { Play(w, script); });
}

std::string Text(const formats::WriterOptions& options, std::string_view script) {
    return Run(formats::Format::Text, options, script);
}

std::string JsonText(const formats::WriterOptions& options, std::string_view script) {
    return nlohmann::json::parse(Run(formats::Format::Json, options, script))["text"];
}

// What is between <body> and </body>.
std::string HtmlBody(const formats::WriterOptions& options, std::string_view script) {
    const std::string html = Run(formats::Format::Html, options, script);
    const size_t from = html.find("<body>\n");
    const size_t to = html.rfind("</body>");
    EXPECT_NE(from, std::string::npos) << html;
    EXPECT_NE(to, std::string::npos) << html;
    if (from == std::string::npos || to == std::string::npos) return html;
    return html.substr(from + 7, to - from - 7);
}

// A line end at the start of a paragraph, after a blank, after a word,
// after a syllable hyphen, after a required hyphen, before a page end and
// before a paragraph end.
constexpr std::string_view kFixture = "|one |two|syl~|lable P=|200|#end|\nlast";

#define NBH "-"  // special 7

struct ModeCase {
    const char* name;
    formats::LineEnds mode;
    std::string text;  // the text format, and json's text
    std::string html;  // the html body
};

void PrintTo(const ModeCase& c, std::ostream* out) { *out << c.name; }

class LineEndModes : public ::testing::TestWithParam<ModeCase> {};

TEST_P(LineEndModes, Text) { EXPECT_EQ(Text(Options(GetParam().mode), kFixture), GetParam().text); }

TEST_P(LineEndModes, JsonTextIsTheTextFormatsText) {
    EXPECT_EQ(JsonText(Options(GetParam().mode), kFixture), GetParam().text);
}

TEST_P(LineEndModes, Html) {
    EXPECT_EQ(HtmlBody(Options(GetParam().mode), kFixture), GetParam().html);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineEndModes,
    ::testing::Values(
        // Nothing at all: the words at a line end run together.
        ModeCase{"Join", formats::LineEnds::Join, "one twosyllable P" NBH "200\fend\nlast\n",
                 "<p>one twosyl&shy;lable P" NBH
                 "200<span class=\"page-end\" data-page=\"2\"></span>"
                 "end</p>\n<p>last</p>\n"},
        // One space where the words would touch; none at the start of a
        // paragraph, after a blank or a hyphen, or before a page or
        // paragraph end.
        ModeCase{"Space", formats::LineEnds::Space, "one two syllable P" NBH "200\fend\nlast\n",
                 "<p>one two syl&shy;lable P" NBH "200 <span class=\"page-end\" data-page=\"2\">"
                 "</span>end</p>\n<p>last</p>\n"},
        // Every line end is a line; the syllable hyphen shows. A <br> that
        // ends a paragraph is doubled so its empty line shows, as in text.
        ModeCase{"Newline", formats::LineEnds::Newline,
                 "\none \ntwo\nsyl-\nlable P" NBH "\n200\n\fend\n\nlast\n",
                 // The page end inside the paragraph ends its line.
                 "<p><br>one <br>two<br>syl-<br>lable P" NBH "<br>200<br>"
                 "<span class=\"page-end\" data-page=\"2\"></span>end<br><br></p>\n"
                 "<p>last</p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// The space rule at its edges, in the text format.
struct SpaceCase {
    const char* name;
    std::string script;
    std::string text;
};

void PrintTo(const SpaceCase& c, std::ostream* out) { *out << c.name; }

class SpaceRule : public ::testing::TestWithParam<SpaceCase> {};

TEST_P(SpaceRule, SpaceOnlyWhereWordsTouch) {
    EXPECT_EQ(Text(Options(formats::LineEnds::Space), GetParam().script), GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpaceRule,
    ::testing::Values(SpaceCase{"SeveralLineEndsAreABlankLine", "a|||b", "a\nb\n"},
                      SpaceCase{"TextAfterBeginsWithASpace", "a| b", "a b\n"},
                      SpaceCase{"TabBefore", "a\t|b", "a\tb\n"},
                      SpaceCase{"TabAfter", "a|\tb", "a\tb\n"},
                      SpaceCase{"NoBreakSpaceBefore", "a_|b",
                                "a\xC2\xA0"
                                "b\n"},
                      SpaceCase{"NumericSpaceBefore", "a^|b",
                                "a\xE2\x80\x87"
                                "b\n"},
                      SpaceCase{"NumericSpaceAfter", "a|^b",
                                "a\xE2\x80\x87"
                                "b\n"},
                      SpaceCase{"HyphenTextIsNoHyphen", "a-|b", "a- b\n"},
                      SpaceCase{"SyllableHyphenNotLastIsNoBreak", "a~b|c", "ab c\n"},
                      SpaceCase{"LineEndThenDocumentEnd", "a|", "a\n"},
                      SpaceCase{"OnlyLineEnds", "||", ""},
                      SpaceCase{"AfterAPageEndNothingWasWritten", "a#|b", "a\fb\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// An empty printed line ends the paragraph in space and auto mode, in text
// and in json's text alike; newline mode keeps it as a line.
struct BlankLineCase {
    const char* name;
    std::string script;
    std::string text;
};

void PrintTo(const BlankLineCase& c, std::ostream* out) { *out << c.name; }

class BlankLines : public ::testing::TestWithParam<BlankLineCase> {};

TEST_P(BlankLines, EndTheParagraph) {
    for (const formats::LineEnds mode : {formats::LineEnds::Space, formats::LineEnds::Auto}) {
        EXPECT_EQ(Text(Options(mode), GetParam().script), GetParam().text)
            << "text, " << formats::LineEndsName(mode);
        EXPECT_EQ(JsonText(Options(mode), GetParam().script), GetParam().text)
            << "json, " << formats::LineEndsName(mode);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BlankLines,
    ::testing::Values(BlankLineCase{"Empty", "one||two", "one\ntwo\n"},
                      BlankLineCase{"OnlyBlanksAreLeftOut", "one| \t |two", "one\ntwo\n"},
                      BlankLineCase{"SeveralAreOneBreak", "one|| |||two", "one\ntwo\n"},
                      BlankLineCase{"BeforeAnyTextWriteNothing", "||two", "two\n"},
                      BlankLineCase{"BeforeAParagraphBreak", "one||\ntwo", "one\n\ntwo\n"},
                      BlankLineCase{"AfterAPageEndTheFormFeedStays", "one#||two", "one\f\ntwo\n"}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(BlankLines, StayLinesInNewlineModeAndANoBreakSpaceIsNoBlank) {
    EXPECT_EQ(Text(Options(formats::LineEnds::Newline), "one| |two"), "one\n \ntwo\n");
    // A no-break space shows: its line is no blank line, and the words stay
    // one paragraph.
    EXPECT_EQ(Text(Options(formats::LineEnds::Space), "one|_|two"), "one\xC2\xA0two\n");
}

// A page end right after a syllable hyphen splits a word: the form feed
// follows the whole word, before what ends it, in every mode.
TEST(PageEnds, AWordSplitAcrossThePageIsWrittenWhole) {
    struct Case {
        formats::LineEnds mode;
        std::string script;
        std::string text;
    };
    const std::vector<Case> cases = {
        {formats::LineEnds::Join, "docu~#ment is", "document\f is\n"},
        {formats::LineEnds::Space, "docu~#ment is", "document\f is\n"},
        {formats::LineEnds::Newline, "docu~#ment is", "document\f is\n"},
        {formats::LineEnds::Auto, "docu~#ment is", "document\f is\n"},
        // Ended by a line end, a tab, a paragraph end and the document's
        // end; a required space holds the word together.
        {formats::LineEnds::Space, "docu~#ment|is", "document\fis\n"},
        {formats::LineEnds::Newline, "docu~#ment|is", "document\f\nis\n"},
        {formats::LineEnds::Space, "docu~#ment\tis", "document\f\tis\n"},
        {formats::LineEnds::Space, "docu~#ment_is", "document\xC2\xA0is\f\n"},
        {formats::LineEnds::Space, "docu~#ment\nis", "document\f\nis\n"},
        {formats::LineEnds::Space, "docu~#ment", "document\f\n"},
        // A required hyphen goes on with the word; a page end with no
        // syllable hyphen before it stays where it is.
        {formats::LineEnds::Space, "docu~#ment=s are", "document-s\f are\n"},
        {formats::LineEnds::Space, "docu#ment", "docu\fment\n"},
        {formats::LineEnds::Space, "do~#cu~#ment", "document\f\f\n"},
        // A line end between the syllable hyphen and the page end: the
        // page end ends that line, and the word goes on; newline mode has
        // written the line already.
        {formats::LineEnds::Space, "docu~|#ment is", "document\f is\n"},
        {formats::LineEnds::Auto, "docu~|#ment is", "document\f is\n"},
        {formats::LineEnds::Newline, "docu~|#ment", "docu-\n\fment\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Text(Options(c.mode), c.script), c.text)
            << formats::LineEndsName(c.mode) << " " << c.script;
        EXPECT_EQ(JsonText(Options(c.mode), c.script), c.text)
            << formats::LineEndsName(c.mode) << " " << c.script;
    }
}

// Auto mode decides each paragraph on its printed lines: kept ones are
// written as newline mode writes them, joined ones as space mode does.
TEST(AutoMode, EachParagraphIsKeptOrJoinedAsItsLinesSay) {
    const std::string prose =
        "Each line of this paragraph ends after its last word|as the formatter filled it to "
        "the margin,|and its last line is short.";
    // Its last line ends with a line end, which prints no line of its own.
    const std::string listing = "Item\tPrice|Tea\t5|Cake\t3|";
    const std::string indented = "Steps:|  mix~|  bake|done";
    // A page end inside a word ends the printed line where it falls: the
    // next line starts with the word's rest, not with the blank after it.
    const std::string split =
        "Two branches were visited twice, because their first requests|left out the cost of "
        "training, and the docu~#ments of both visits are kept.";
    const std::string script =
        prose + "\n" + listing + "\n" + indented + "\n" + split;
    const std::string expected =
        "Each line of this paragraph ends after its last word as the formatter filled it to "
        "the margin, and its last line is short.\n"
        "Item\tPrice\nTea\t5\nCake\t3\n"
        "Steps:\n  mix-\n  bake\ndone\n"
        "Two branches were visited twice, because their first requests left out the cost of "
        "training, and the documents\f of both visits are kept.\n";
    EXPECT_EQ(Text(Options(formats::LineEnds::Auto), script), expected);
    EXPECT_EQ(JsonText(Options(formats::LineEnds::Auto), script), expected);
    // The same paragraphs in the fixed modes.
    EXPECT_EQ(Text(Options(formats::LineEnds::Space), indented), "Steps:  mix  bake done\n");
    EXPECT_EQ(Text(Options(formats::LineEnds::Newline), prose),
              "Each line of this paragraph ends after its last word\nas the formatter filled it "
              "to the margin,\nand its last line is short.\n");
}

// The columns the rule sees: a first line that a tab stop or the first-line
// indent carries to column 60 makes the forty-column lines after it short,
// and so the paragraph kept; counted from column 0 or with a tab to the
// next multiple of 5, it is prose.
TEST(AutoMode, CountsColumnsFromTheIndentsAndToTheTabStops) {
    const std::string forty(40, 'w');
    const std::string lines = "x|" + forty + "|" + forty + "|z";
    const auto text = [&](const std::string& first, const Step& setup) {
        return RunWriter(formats::Format::Text, Options(formats::LineEnds::Auto),
                         [&](formats::DocumentWriter& w) {
                             setup(w);
                             Play(w, first + lines);
                         });
    };
    constexpr uint32_t kColumn60 = 60 * 144;
    const Step nothing = [](formats::DocumentWriter&) {};
    const Step stop = [](formats::DocumentWriter& w) {
        w.SetProperty(FFT_PROP_TABS_BEGIN, 0, 0, 0);
        w.AddTabStop(TabStopRecord{1, 0, 0x20, kColumn60});
        w.SetProperty(FFT_PROP_TABS_END, 0, 0, 0);
    };
    const Step indent = [](formats::DocumentWriter& w) {
        w.SetProperty(FFT_PROP_INDENTS, 0, 0, kColumn60);
    };
    const std::string kept = "x\n" + forty + "\n" + forty + "\nz\n";
    const std::string joined = "x " + forty + " " + forty + " z\n";
    EXPECT_EQ(text("\t", stop), "\t" + kept);
    EXPECT_EQ(text("\t", nothing), "\t" + joined);
    EXPECT_EQ(text("", indent), kept);
    EXPECT_EQ(text("", nothing), joined);
    // The lines after the first start at the left indent.
    const Step left = [](formats::DocumentWriter& w) {
        w.SetProperty(FFT_PROP_INDENTS, kColumn60, 0, 0);
    };
    EXPECT_EQ(text("", left), joined);
}

// A paragraph longer than the builder holds is decided on what it holds
// and goes on as it was decided; the result is the mode's.
TEST(AutoMode, AParagraphPastTheBoundIsDecidedOnWhatIsHeld) {
    const auto lines = [](std::string_view line) {
        std::string paragraph(line);
        while (paragraph.size() < 3 * formats::TextBuilder::kMaxHeldBytes / 2) {
            paragraph += '|';
            paragraph += line;
        }
        return paragraph;
    };
    const std::string prose = lines("some words of prose that fill a whole line");
    const std::string listing = lines("  an indented line");
    const std::pair<const std::string&, formats::LineEnds> cases[] = {
        {prose, formats::LineEnds::Space}, {listing, formats::LineEnds::Newline}};
    for (const auto& [paragraph, same] : cases) {
        const std::string script = paragraph + "\nafter";
        const std::string expected = Text(Options(same), script);
        // Compared whole, shown by where they part: the texts are megabytes.
        const auto parting = [&expected](const std::string& text) {
            return std::mismatch(text.begin(), text.end(), expected.begin(), expected.end())
                       .first -
                   text.begin();
        };
        const std::string text = Text(Options(formats::LineEnds::Auto), script);
        const std::string json = JsonText(Options(formats::LineEnds::Auto), script);
        EXPECT_TRUE(text == expected) << "text parts at " << parting(text);
        EXPECT_TRUE(json == expected) << "json parts at " << parting(json);
    }
}

TEST(NewlineRule, OnlyASyllableHyphenDirectlyBeforeTheLineEndShows) {
    const formats::WriterOptions options = Options(formats::LineEnds::Newline);
    EXPECT_EQ(Text(options, "a~b|c"), "ab\nc\n");
    EXPECT_EQ(Text(options, "a~ |c"), "a \nc\n");
    EXPECT_EQ(Text(options, "a~||c"), "a-\n\nc\n");
}

// Columns for tabs in html: the space a line end writes counts, and the
// line after a <br> starts at the left indent, where the browser puts it.
TEST(HtmlLineEnds, TabColumnsCountTheSpaceAndStartAfterABrAtTheLeftIndent) {
    const auto body = [](formats::LineEnds mode, int32_t left, int32_t first) {
        return RunWriter(formats::Format::Html, Options(mode), [&](formats::DocumentWriter& w) {
            w.SetProperty(FFT_PROP_INDENTS, static_cast<uint32_t>(left), 0,
                          static_cast<uint32_t>(first));
            Play(w, "abcd|e\tx");
        });
    };
    // Space: "abcd e" is 6 columns, so the tab reaches column 10: its
    // cell is 72 pt wide from the line's start.
    EXPECT_THAT(
        body(formats::LineEnds::Space, 0, 0),
        ::testing::HasSubstr("><span class=\"tab-cell\" style=\"min-width:72pt\">"
                             "<span>abcd e</span><span class=\"gap\">\t</span></span>x</p>"));
    // Newline, left indent 10 columns, first line at 5: "e" stands at
    // column 10 after the <br>, so the tab reaches 15, 36 pt on.
    EXPECT_THAT(body(formats::LineEnds::Newline, 1440, 720),
                ::testing::HasSubstr(">abcd<br><span class=\"tab-cell\" style=\"min-width:36pt\">"
                                     "<span>e</span><span class=\"gap\">\t</span></span>x</p>"));
}

// --plain: ASCII for the required hyphen, the no-break space and the
// numeric space, in every format that carries text.
TEST(Plain, AsciiPunctuationInTextJsonAndHtml) {
    constexpr std::string_view script = "P=200_a^b";
    const formats::WriterOptions plain = Options(formats::LineEnds::Space, true);
    EXPECT_EQ(Text(plain, script), "P-200 a b\n");
    EXPECT_EQ(JsonText(plain, script), "P-200 a b\n");
    EXPECT_EQ(HtmlBody(plain, script), "<p>P-200 a b</p>\n");

    const formats::WriterOptions unicode = Options(formats::LineEnds::Space, false);
    EXPECT_EQ(Text(unicode, script), "P" NBH
                                     "200\xC2\xA0"
                                     "a\xE2\x80\x87"
                                     "b\n");
    EXPECT_EQ(HtmlBody(unicode, script), "<p>P" NBH
                                         "200&nbsp;a\xE2\x80\x87"
                                         "b</p>\n");
}

TEST(Plain, AHyphenStillJoinsAWordAtALineEnd) {
    EXPECT_EQ(Text(Options(formats::LineEnds::Space, true), "P=|200 a_|b"), "P-200 a b\n");
}

// The auto mode's rule, on the shapes of the paragraphs it must tell
// apart: (end column, starts with a blank, tab after text) per line.
TEST(AutoRule, KeepsListingsAddressesAndTablesAndJoinsProse) {
    using formats::LineShape;
    struct RuleCase {
        const char* name;
        std::vector<LineShape> lines;
        bool kept;
    };
    const std::vector<RuleCase> cases = {
        {"one line", {{30, false, false}}, false},
        {"wrapped prose",
         {{64, false, false}, {61, false, false}, {65, false, false}, {20, false, false}},
         false},
        {"prose with a short first line of an indent",
         {{58, false, false}, {65, false, false}, {12, false, false}},
         false},
        {"an indented listing line", {{30, false, false}, {38, true, false}}, true},
        {"a tab after text", {{40, false, true}, {40, false, false}}, true},
        {"an address block",
         {{12, false, false}, {18, false, false}, {20, false, false}, {31, false, false}},
         true},
        {"an address block of lines alike",
         {{13, false, false}, {17, false, false}, {15, false, false}, {18, false, false}},
         true},
        {"two lines, the first short", {{10, false, false}, {40, false, false}}, true},
        {"a blank at the start of the first line only",
         {{40, true, false}, {41, false, false}},
         false},
    };
    for (const RuleCase& c : cases) EXPECT_EQ(formats::KeepsLines(c.lines), c.kept) << c.name;
    // A full line is also the widest the document printed before.
    const std::vector<LineShape> half = {
        {40, false, false}, {38, false, false}, {20, false, false}};
    EXPECT_FALSE(formats::KeepsLines(half));
    EXPECT_TRUE(formats::KeepsLines(half, 80));
    EXPECT_EQ(formats::ParseLineEnds("auto"), formats::LineEnds::Auto);
    EXPECT_EQ(formats::LineEndsName(formats::LineEnds::Auto), "auto");
}

}  // namespace
}  // namespace fft::formatstest
