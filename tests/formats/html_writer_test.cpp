// HTML output: the page around the document, and the body each kind of
// call makes, over scripted routine calls.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "formats/encoding/codepage.h"
#include "formats/html/html_writer.h"
#include "scripted_calls.h"
#include "writer_harness.h"

namespace fft::formatstest {
namespace {

std::string Html(const std::vector<Step>& steps, const std::string& name = "doc.fft",
                 formats::LineEnds lineEnds = formats::LineEnds::Join) {
    formats::WriterOptions options;
    options.codePage = &Page37();
    options.name = name;
    options.lineEnds = lineEnds;
    return RunWriter(formats::Format::Html, options, [&](formats::DocumentWriter& w) {
        for (const Step& step : steps) step(w);
    });
}

constexpr std::string_view kBodyStart = "<body>\n";
constexpr std::string_view kPageEnd = "</body>\n</html>\n";

// What is between <body> and </body>; the page must end exactly once.
std::string Body(const std::string& html) {
    const size_t start = html.find(kBodyStart);
    EXPECT_NE(start, std::string::npos) << html;
    EXPECT_TRUE(html.ends_with(kPageEnd)) << html;
    EXPECT_EQ(html.find("</html>"), html.size() - std::string_view("</html>\n").size()) << html;
    if (start == std::string::npos || !html.ends_with(kPageEnd)) return html;
    const size_t from = start + kBodyStart.size();
    return html.substr(from, html.size() - kPageEnd.size() - from);
}

TEST(HtmlPage, IsAStandaloneUtf8PageTitledWithTheBaseName) {
    const std::string html = Html({Text("A"), Paragraph(), DocumentEnd()}, "in/put/a.fft");
    EXPECT_TRUE(html.starts_with("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"))
        << html;
    EXPECT_THAT(html, ::testing::HasSubstr("<title>a.fft</title>"));
    EXPECT_THAT(html, ::testing::HasSubstr("<style>"));
    EXPECT_THAT(html, ::testing::HasSubstr("white-space:pre-wrap"));
    EXPECT_THAT(html, ::testing::HasSubstr("break-after:page"));
    for (const char* outside : {"<script", "<link", "src=", "url(", "http", "@import"}) {
        EXPECT_THAT(html, ::testing::Not(::testing::HasSubstr(outside))) << outside;
    }
    EXPECT_EQ(Body(html), "<p>A</p>\n");
}

TEST(HtmlPage, TitleNamesStandardInputAndIsEscaped) {
    const std::pair<std::string, std::string> cases[] = {
        {"-", "stdin"},
        {"a.fft", "a.fft"},
        {"/abs/dir/", "/abs/dir/"},
        {"d/<x>&'y\".fft", "&lt;x&gt;&amp;&#39;y&quot;.fft"},
    };
    for (const auto& [name, title] : cases) {
        EXPECT_THAT(Html({}, name), ::testing::HasSubstr("<title>" + title + "</title>")) << name;
    }
}

// A name may hold any bytes: the title keeps valid UTF-8 and replaces each
// damaged sequence with U+FFFD exactly as the JSON path does.
TEST(HtmlPage, TitleReplacesBytesThatAreNotUtf8AsJsonDoes) {
    using Json = nlohmann::json;
    const std::string names[] = {
        "bad\xFFname.fft",               // a byte that starts nothing
        "cut\xE2\x82-short.fft",         // a sequence cut short
        "end\xF0\x9F\x98",               // cut short at the very end
        "sur\xED\xA0\x80.fft",           // a surrogate
        "over\xC0\xAF.fft",              // an overlong '/'
        "past\xF4\x90\x80\x80.fft",      // beyond U+10FFFF
        "caf\xC3\xA9 \xE2\x82\xAC.fft",  // valid: kept
    };
    for (const std::string& name : names) {
        const std::string json = Json(name).dump(-1, ' ', false, Json::error_handler_t::replace);
        const std::string expected = Json::parse(json).get<std::string>();
        EXPECT_THAT(Html({}, "dir/" + name),
                    ::testing::HasSubstr("<title>" + expected + "</title>"))
            << name;
    }
    EXPECT_THAT(Html({}, "a\xFF\xFE.fft"),
                ::testing::HasSubstr("<title>a\xEF\xBF\xBD\xEF\xBF\xBD.fft</title>"));
}

TEST(HtmlPage, AnEmptyDocumentIsAnEmptyPage) { EXPECT_EQ(Body(Html({DocumentEnd()})), ""); }

TEST(HtmlPage, EndsOnceAtTheDocumentEndOrWhenTheDocumentIsOver) {
    // Calls after the document end write nothing; without one, Finished
    // closes what is open.
    EXPECT_EQ(Body(Html({Text("A"), DocumentEnd(), Text("B"), PageEnd(), Paragraph()})),
              "<p>A</p>\n");
    EXPECT_EQ(Body(Html({On(2), Text("A")})), "<p><b>A</b></p>\n");
}

struct BodyCase {
    const char* name;
    std::vector<Step> steps;
    std::string body;
};

class HtmlBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(HtmlBody, IsExactlyThis) { EXPECT_EQ(Body(Html(GetParam().steps)), GetParam().body); }

INSTANTIATE_TEST_SUITE_P(
    Paragraphs, HtmlBody,
    ::testing::Values(BodyCase{"OnePerBreakAndTheLastClosedAtTheEnd",
                               {Text("Ab 1"), Paragraph(), Text("C"), DocumentEnd()},
                               "<p>Ab 1</p>\n<p>C</p>\n"},
                      BodyCase{"WithoutContentIsABlankLine",
                               {Paragraph(), Byte(0x25), Special(2), Paragraph(), Text("A"),
                                Paragraph()},
                               "<p><br></p>\n<p><br></p>\n<p>A</p>\n"},
                      BodyCase{"TextIsEscaped",
                               {Text("<a & \"b\" 'c'>")},
                               "<p>&lt;a &amp; &quot;b&quot; &#39;c&#39;&gt;</p>\n"},
                      BodyCase{"NumericSpaceAndLeftOutBytes",
                               {Byte(0xE1), Byte(0x07), Byte(0x1C1), Text("A")},
                               "<p>\xE2\x80\x87"
                               "A</p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Attributes, HtmlBody,
    ::testing::Values(
        BodyCase{"EachItsElement",
                 {On(2), Text("b"), Off(2), On(4), Text("u"), Off(4), On(12), Text("s"), Off(12),
                  On(11), Text("p"), Off(11), On(10), Text("d"), Off(10), On(3), Text("x")},
                 "<p><b>b</b><u>u</u><s>s</s><sup>p</sup><sub>d</sub>x</p>\n"},
        BodyCase{"AnOuterOneOffReopensTheInnerOnes",
                 {On(2), Text("A"), On(4), Text("B"), On(12), Text("C"), Off(2), Text("D"), Off(12),
                  Text("E"), Off(4), Text("F")},
                 "<p><b>A<u>B<s>C</s></u></b><u><s>D</s>E</u>F</p>\n"},
        BodyCase{"OnWhileOnIsStillOneElement",
                 {On(2), Text("A"), On(2), Text("B"), On(4), On(2), Text("C")},
                 "<p><b>AB<u>C</u></b></p>\n"},
        BodyCase{"NoElementWithoutContent",
                 {On(2), On(4), Off(2), Off(4), Text("A"), On(2)},
                 "<p>A</p>\n"},
        BodyCase{
            "ClosedAtParagraphEndsAndReopened",
            {On(2), On(11), Text("A"), Paragraph(), Off(11), Text("B"), Paragraph(), Paragraph()},
            "<p><b><sup>A</sup></b></p>\n<p><b>B</b></p>\n<p><br></p>\n"},
        BodyCase{"ANewReadStartsWithNone",
                 {On(2), On(11), Text("A"), Paragraph(), NextRead(), On(2), Text("B")},
                 "<p><b><sup>A</sup></b></p>\n<p><b>B</b></p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(
    ParagraphStyles, HtmlBody,
    ::testing::Values(
        BodyCase{"JustifiedAsInForceAtTheFirstContent",
                 {Align(4), Paragraph(), Align(1), Align(4), Text("A"), Align(1), Paragraph(),
                  Text("B")},
                 "<p style=\"text-align:justify\"><br></p>\n<p style=\"text-align:justify\">A</p>\n"
                 "<p>B</p>\n"},
        BodyCase{"IndentsFromTheLeftMargin",
                 {Indents(1008, 1008), Text("A"), Paragraph(), Indents(720, 0), Text("B"),
                  Paragraph(), Indents(0, 150), Text("C"), Paragraph(), Indents(-30, 0), Text("D")},
                 "<p style=\"margin-left:50.4pt\">A</p>\n"
                 "<p style=\"margin-left:36pt;text-indent:-36pt\">B</p>\n"
                 "<p style=\"text-indent:7.5pt\">C</p>\n"
                 "<p style=\"margin-left:-1.5pt;text-indent:1.5pt\">D</p>\n"},
        BodyCase{"FontHeightAndLineHeight",
                 {Font(1, 21), LineHeight(270), Text("A"), Paragraph(), Font(0, 24), LineHeight(-5),
                  Text("B")},
                 "<p class=\"font-1\" style=\"font-size:10.5pt;line-height:13.5pt\">A</p>\n"
                 "<p class=\"font-0\" style=\"font-size:12pt\">B</p>\n"},
        BodyCase{"MidParagraphFontIsTheOutermostSpan",
                 {Font(0, 24), On(2), Text("A"), Font(2, 20), Text("B"), On(4), Text("C"),
                  Font(0, 24), Text("D")},
                 "<p class=\"font-0\" style=\"font-size:12pt\"><b>A</b>"
                 "<span class=\"font-2\" style=\"font-size:10pt\"><b>B<u>C</u></b></span>"
                 "<b><u>D</u></b></p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Specials, HtmlBody,
    ::testing::Values(
        BodyCase{"Marks",
                 {Special(3), Special(6), Special(7), Special(8), Special(9), Special(10),
                  Special(0), Special(2), Special(5), Special(11)},
                 "<p>&shy;&nbsp;-<span class=\"special-8\"></span>"
                 "<span class=\"special-9\"></span><span class=\"special-10\"></span></p>\n"},
        BodyCase{"PageEndSitsBetweenParagraphs",
                 {On(4), Indents(288, 288), Text("A"), PageEnd(), Indents(0, 0), Text("B"),
                  Paragraph(), PageEnd(), PageEnd()},
                 // Page ends at the end of the document leave no empty
                 // pages behind.
                 "<p style=\"margin-left:14.4pt\"><u>A</u></p>\n<hr class=\"page-end\">\n"
                 "<p><u>B</u></p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// Tabs: the body with the spaces a tab writes shown as '_'.
struct TabCase {
    const char* name;
    std::vector<Step> steps;
    std::string text;
};

class HtmlTabs : public ::testing::TestWithParam<TabCase> {};

TEST_P(HtmlTabs, FillToTheNextStop) {
    std::string body = Body(Html(GetParam().steps));
    for (char& c : body) {
        if (c == ' ') c = '_';
    }
    EXPECT_EQ(body, GetParam().text);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlTabs,
    ::testing::Values(
        TabCase{"ToTheStopsToldThenToMultiplesOfFive",
                {Stops({1008, 2160}), Text("AB"), Tab(), Text("C"), Tab(), Text("D"), Tab(),
                 Text("E"), Tab(), Tab()},
                "<p>AB_____C_______D____E_________</p>\n"},
        TabCase{"WithoutStops",
                {Tab(), Text("ABCDE"), Tab(), Text("ABCDEF"), Tab()},
                "<p>_____ABCDE_____ABCDEF____</p>\n"},
        TabCase{"FirstStopInTheListPastTheColumn",
                {Stops({2160, 1008}), Tab()},
                "<p>_______________</p>\n"},
        TabCase{"StopColumnRoundsDown", {Stops({1000, 1295}), Tab(), Tab()}, "<p>______</p>\n"},
        TabCase{"ANewListReplacesTheOld", {Stops({288}), Stops({576}), Tab()}, "<p>____</p>\n"},
        TabCase{"SpecialsSixAndSevenAreColumnsMarksAreNot",
                {Special(6), Special(7), Special(3), Special(8), Byte(0x07), Tab()},
                "<p>&nbsp;-&shy;<span_class=\"special-8\"></span>___</p>\n"},
        TabCase{"AParagraphStartsAtItsFirstLineIndent",
                {Indents(0, 288), Tab(), Paragraph(), Indents(288, 0), Tab()},
                "<p_style=\"text-indent:14.4pt\">___</p>\n"
                "<p_style=\"margin-left:14.4pt;text-indent:-14.4pt\">_____</p>\n"},
        TabCase{"ColumnsStartAgainAfterBreaksAndPageEnds",
                {Text("ABC"), Paragraph(), Tab(), Text("ABC"), PageEnd(), Tab()},
                "<p>ABC</p>\n<p>_____ABC</p>\n<hr_class=\"page-end\">\n<p>_____</p>\n"},
        TabCase{"EachTabWritesAtMostTheLimit",
                {Stops({144 * 1000}), Tab(), Tab()},
                "<p>" + std::string(2 * formats::HtmlWriter::kMaxTabFill, '_') + "</p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// Right, centre and decimal stops: the text after the tab is placed against
// the stop, with the stop's leader in the gap. Stops at column 10 (1440).
constexpr int32_t kCol10 = 1440;
const TabStopRecord kRight{2, 0, 0x20, kCol10};
const TabStopRecord kCentre{3, 0, 0x20, kCol10};
const TabStopRecord kPoint{4, '.', 0x20, kCol10};

INSTANTIATE_TEST_SUITE_P(
    Aligned, HtmlTabs,
    ::testing::Values(
        TabCase{"RightEndsTheTextAtTheStop",
                {Records({kRight}), Text("AB"), Tab(), Text("xyz")},
                "<p>AB_____xyz</p>\n"},
        TabCase{"CentreCentresItOnTheStop",
                {Records({kCentre}), Text("AB"), Tab(), Text("wxyz")},
                "<p>AB______wxyz</p>\n"},
        TabCase{"DecimalPutsThePointsInOneColumn",
                {Records({kPoint}), Text("A"), Tab(), Text("5.00"), Paragraph(), Text("A"), Tab(),
                 Text("12.13"), Paragraph(), Text("A"), Tab(), Text("42")},
                "<p>A________5.00</p>\n<p>A_______12.13</p>\n<p>A_______42</p>\n"},
        TabCase{"DecimalOnACommaAfterAPoint",
                {Records({{4, ',', 0x20, kCol10}}), Tab(), Text("1.2,5")},
                "<p>_______1.2,5</p>\n"},
        TabCase{
            "TextInPiecesAndElementsInsideTheSegment",
            {Records({kPoint}), Text("A"), Tab(), Text("1"), On(2), Text("2.5"), Off(2), Text("0")},
            "<p>A_______1<b>2.5</b>0</p>\n"},
        TabCase{"ASegmentThatDoesNotFitHasNoGap",
                {Records({{2, 0, 0x20, 720}}), Text("ABC"), Tab(), Text("longer")},
                "<p>ABClonger</p>\n"},
        TabCase{"TheSegmentEndsAtTheNextTab",
                {Records({kRight, {1, 0, 0x20, 2880}}), Tab(), Text("ab"), Tab(), Text("c")},
                "<p>________ab__________c</p>\n"},
        // The layer counts "abc" from the stop on (to column 13) and sends
        // the next tab to 15; on the page it ends at 10, and 12 is next.
        TabCase{"TheNextTabCountsFromWhereTheSegmentEnds",
                {Records({kRight, {1, 0, 0x20, 1728}}), Text("X"), Tab(), Text("abc"), Tab(),
                 Text("Y")},
                "<p>X______abc__Y</p>\n"},
        TabCase{"LeadersFillGapsSpacesAndControlsAreNone",
                {Records({{2, 0, '.', kCol10}}), Text("AB"), Tab(), Text("x"), Paragraph(),
                 Records({{1, 0, '<', kCol10}}), Tab(), Paragraph(), Records({{1, 0, 0x07, 720}}),
                 Tab()},
                "<p>AB.......x</p>\n<p>&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;&lt;</p>\n"
                "<p>_____</p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// The segment of a right stop ends at a line break (and at the paragraph's
// end): the text on the next line is not part of it.
TEST(HtmlTabs, ASegmentEndsAtALineBreak) {
    EXPECT_EQ(
        Body(Html({Records({kRight}), Tab(), Text("ab"), LineEnd(), Text("cd"), Tab(), Text("e")},
                  "doc.fft", formats::LineEnds::Newline)),
        "<p>        ab<br>cd       e</p>\n");
}

// The page scans text many bytes at a time: an escaped character or one of
// several bytes at any place of the text (two steps of sixteen bytes and
// one of eight) is escaped and takes one column, so a tab after 41
// characters reaches column 45.
TEST(HtmlText, EscapesAndCountsColumnsAtEveryPlaceOfAStep) {
    struct Character {
        Step step;
        std::string_view written;
    };
    const Character characters[] = {
        {Text("&"), "&amp;"},         {Text("<"), "&lt;"},    {Text("'"), "&#39;"},
        {Text(">"), "&gt;"},          {Text("\""), "&quot;"}, {Special(6), "&nbsp;"},
        {Byte(0x51), "\xC3\xA9"},      // e acute: two bytes, one column
        {Byte(0x4A), "\xC2\xA2"},      // the cent sign shares U+00A0's lead byte and stays itself
        {Special(7), "-"},             // the hyphen of the text
    };
    for (const Character& character : characters) {
        for (size_t at = 0; at <= 40; ++at) {
            SCOPED_TRACE(testing::Message() << character.written << " after " << at);
            const std::string before(at, 'a');
            const std::string after(40 - at, 'a');
            EXPECT_EQ(Body(Html({Text(before), character.step, Text(after), Tab()})),
                      "<p>" + before + std::string(character.written) + after + "    </p>\n");
        }
    }
}

// Indents belong to the paragraph whose indent tab set them, and a hanging
// indent (a tab after the first text) hangs the same paragraph's
// continuation lines: three identical list items look the same.
TEST(HtmlIndents, ListItemsHangAtTheirOwnIndent) {
    std::vector<Step> steps;
    for (int i = 0; i < 3; ++i) {
        for (Step step : {Text("1."), Tab(), Indents(720, 0), Text("First"), LineEnd(),
                          Text("second"), Paragraph(), Indents(0, 0)}) {
            steps.push_back(step);
        }
    }
    const std::string item =
        "<p style=\"margin-left:36pt;text-indent:-36pt\">1.   First<br>second</p>\n";
    EXPECT_EQ(Body(Html(steps, "doc.fft", formats::LineEnds::Newline)), item + item + item);
}

// A font larger than 12 pt takes whole columns per letter (two for 18 pt)
// and lines at least 1.2 times its height; smaller ones keep the sheet's
// pitch and the document's line height.
INSTANTIATE_TEST_SUITE_P(
    LargeFonts, HtmlBody,
    ::testing::Values(
        BodyCase{"AParagraphInALargeFont",
                 {Font(1, 36), LineHeight(240), Text("A"), Paragraph(), LineHeight(800), Text("B"),
                  Paragraph(), Font(1, 24), Text("C")},
                 "<p class=\"font-1\" style=\"font-size:18pt;--pitch:14.4pt;line-height:21.6pt\">"
                 "A</p>\n"
                 "<p class=\"font-1\" style=\"font-size:18pt;--pitch:14.4pt;line-height:40pt\">"
                 "B</p>\n"
                 "<p class=\"font-1\" style=\"font-size:12pt;line-height:40pt\">C</p>\n"},
        BodyCase{"SpansSetTheirPitchWhereItDiffers",
                 {Font(1, 20), Text("a"), Font(2, 50), Text("B"), Paragraph(), Font(2, 50),
                  Text("C"), Font(1, 20), Text("d")},
                 "<p class=\"font-1\" style=\"font-size:10pt\">a"
                 "<span class=\"font-2\" style=\"font-size:25pt;--pitch:21.6pt;"
                 "line-height:30pt\">B</span></p>\n"
                 "<p class=\"font-2\" style=\"font-size:25pt;--pitch:21.6pt;line-height:30pt\">C"
                 "<span class=\"font-1\" style=\"font-size:10pt;--pitch:7.2pt\">d</span></p>\n"},
        BodyCase{"AnEmptyParagraphTakesTheFontBeforeIt",
                 {Font(1, 36), Text("A"), Paragraph(), Paragraph()},
                 "<p class=\"font-1\" style=\"font-size:18pt;--pitch:14.4pt;line-height:21.6pt\">"
                 "A</p>\n"
                 "<p class=\"font-1\" style=\"font-size:18pt;--pitch:14.4pt;line-height:21.6pt\">"
                 "<br></p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// Tabs count a large font's letters at its pitch and fill with its spaces.
TEST(HtmlTabs, ALargeFontsLettersTakeItsColumns) {
    const std::string body = Body(Html({Stops({1440, 2880}), Font(1, 36), Text("AB"), Tab(),
                                        Text("C"), Font(1, 24), Tab(), Text("D")}));
    // AB takes columns 0-3, three 2-column spaces reach 10, C takes 10-11,
    // then eight 1-column spaces reach 20.
    EXPECT_THAT(body, ::testing::HasSubstr(">AB   C<span"));
    EXPECT_THAT(body, ::testing::HasSubstr(">        D</span>"));
}

}  // namespace
}  // namespace fft::formatstest
