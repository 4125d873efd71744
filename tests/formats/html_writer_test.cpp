// HTML output: the page around the document, and the body each kind of
// call makes, over scripted routine calls through the document layer and
// over the layer's own calls straight to the writer.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/encoding/codepage.h"
#include "formats/html/html_writer.h"
#include "formats/output/byte_sink.h"
#include "formats/output/output_stream.h"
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
                 {On(4), Indents(288, 288), Text("A"), Paragraph(), PageEnd(), Indents(0, 0),
                  Text("B"), Paragraph(), PageEnd(), PageEnd()},
                 // Page ends at the end of the document leave no empty
                 // pages behind.
                 "<p style=\"margin-left:14.4pt\"><u>A</u></p>\n<hr class=\"page-end\">\n"
                 "<p><u>B</u></p>\n"},
        // Inside a paragraph: a mark of the page that begins, outside the
        // run's elements.
        BodyCase{"PageEndInsideAParagraphIsAMark",
                 {On(4), Text("A"), LineEnd(), Text("B"), PageEnd(), Text("C"), Paragraph()},
                 "<p><u>AB</u><span class=\"page-end\" data-page=\"2\"></span><u>C</u></p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// Tabs: the text before a tab is a cell at least as wide as from where it
// starts to the stop, so the text after it starts at the stop whatever the
// width of the letters; the tab itself is text of no width in it; text
// aligned on a right or decimal stop ends the cell; a centre stop's text
// is centred in a box of no width.
std::string GapText(std::string_view text = "\t") {
    return "<span class=\"gap\">" + std::string(text) + "</span>";
}
std::string Cell(std::string_view minWidth, std::string_view lead, std::string_view aligned = {},
                 std::string_view leader = {}, std::string_view gap = "\t") {
    std::string cell =
        "<span class=\"tab-cell\" style=\"min-width:" + std::string(minWidth) + "\">";
    if (!lead.empty()) cell += "<span>" + std::string(lead) + "</span>";
    cell += GapText(gap);
    if (!leader.empty()) cell += "<span class=\"leader\">" + std::string(leader) + "</span>";
    if (!aligned.empty()) cell += "<span class=\"aligned\">" + std::string(aligned) + "</span>";
    return cell + "</span>";
}
std::string Repeat(std::string_view s, size_t count) {
    std::string out;
    for (size_t i = 0; i < count; ++i) out += s;
    return out;
}
std::string Gap(std::string_view width) {
    return "<span class=\"tab-cell\" style=\"width:" + std::string(width) + "\">" + GapText() +
           "</span>";
}
std::string Centred(std::string_view text) {
    return "<span class=\"align-centre\"><span>" + std::string(text) + "</span></span>";
}

INSTANTIATE_TEST_SUITE_P(
    Tabs, HtmlBody,
    ::testing::Values(
        // Stops at columns 7 and 15, then multiples of 5 (36 pt apart).
        BodyCase{"ToTheStopsToldThenToMultiplesOfFive",
                 {Stops({1008, 2160}), Text("AB"), Tab(), Text("C"), Tab(), Text("D"), Tab(),
                  Text("E"), Tab(), Tab()},
                 "<p>" + Cell("50.4pt", "AB") + Cell("57.6pt", "C") + Cell("36pt", "D") +
                     Cell("36pt", "E") + Cell("36pt", "") + "</p>\n"},
        BodyCase{
            "WithoutStops",
            {Tab(), Text("ABCDE"), Tab(), Text("ABCDEF"), Tab()},
            "<p>" + Cell("36pt", "") + Cell("72pt", "ABCDE") + Cell("72pt", "ABCDEF") + "</p>\n"},
        BodyCase{"FirstStopInTheListPastTheColumn",
                 {Stops({2160, 1008}), Tab()},
                 "<p>" + Cell("108pt", "") + "</p>\n"},
        // At the stop's twips; the layer's column rounds down (to 6), so
        // the second tab reaches the same stop: only its text, of no width.
        BodyCase{
            "AtTheStopsTwipsFromTheColumn",
            {Stops({1000, 1295}), Tab(), Tab()},
            "<p>" + Cell("50pt", "") + "<span class=\"tab-cell\">" + GapText() + "</span></p>\n"},
        BodyCase{"ANewListReplacesTheOld",
                 {Stops({288}), Stops({576}), Tab()},
                 "<p>" + Cell("28.8pt", "") + "</p>\n"},
        BodyCase{"SpecialsSixAndSevenAreColumnsMarksAreNot",
                 {Special(6), Special(7), Special(3), Special(8), Byte(0x07), Tab(), Text("x")},
                 "<p>" + Cell("36pt", "&nbsp;-&shy;<span class=\"special-8\"></span>") + "x</p>\n"},
        // The cell starts where the line does: at the first-line indent.
        BodyCase{"AParagraphStartsAtItsFirstLineIndent",
                 {Indents(0, 288), Tab(), Paragraph(), Indents(288, 0), Tab()},
                 "<p style=\"text-indent:14.4pt\">" + Cell("21.6pt", "") + "</p>\n" +
                     "<p style=\"margin-left:14.4pt;text-indent:-14.4pt\">" + Cell("36pt", "") +
                     "</p>\n"},
        BodyCase{"AfterParagraphAndPageEnds",
                 {Text("ABC"), Paragraph(), Tab(), Text("ABC"), Paragraph(), PageEnd(), Tab()},
                 "<p>ABC</p>\n<p>" + Cell("36pt", "") + "ABC</p>\n<hr class=\"page-end\">\n<p>" +
                     Cell("36pt", "") + "</p>\n"},
        // A cell is outermost: the elements close before it ends and open
        // again after it.
        BodyCase{
            "ElementsCloseAtTheCell",
            {On(2), Text("A"), Tab(), Text("B"), On(4), Tab(), Text("C")},
            "<p>" + Cell("36pt", "<b>A</b>") + Cell("36pt", "<b>B</b>") + "<b><u>C</u></b></p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// Right, centre and decimal stops: the text after the tab is placed against
// the stop, with the stop's leader in the gap. Stops at column 10 (1440).
constexpr int32_t kCol10 = 1440;
const TabStopRecord kRight{2, 0, 0x20, kCol10};
const TabStopRecord kCentre{3, 0, 0x20, kCol10};
const TabStopRecord kPoint{4, '.', 0x20, kCol10};

INSTANTIATE_TEST_SUITE_P(
    AlignedTabs, HtmlBody,
    ::testing::Values(
        BodyCase{"RightEndsTheTextAtTheStop",
                 {Records({kRight}), Text("AB"), Tab(), Text("xyz")},
                 "<p>" + Cell("72pt", "AB", "xyz") + "</p>\n"},
        BodyCase{"CentreCentresItOnTheStop",
                 {Records({kCentre}), Text("AB"), Tab(), Text("wxyz")},
                 "<p>" + Cell("72pt", "AB") + Centred("wxyz") + "</p>\n"},
        // Up to the point in the cell, from the point on after it.
        BodyCase{"DecimalPutsThePointsInOneColumn",
                 {Records({kPoint}), Text("A"), Tab(), Text("5.00"), Paragraph(), Text("A"), Tab(),
                  Text("12.13"), Paragraph(), Text("A"), Tab(), Text("42")},
                 "<p>" + Cell("72pt", "A", "5") + ".00</p>\n<p>" + Cell("72pt", "A", "12") +
                     ".13</p>\n<p>" + Cell("72pt", "A", "42") + "</p>\n"},
        BodyCase{"DecimalOnACommaAfterAPoint",
                 {Records({{4, ',', 0x20, kCol10}}), Tab(), Text("1.2,5")},
                 "<p>" + Cell("72pt", "", "1.2") + ",5</p>\n"},
        BodyCase{
            "TextInPiecesAndElementsAcrossThePoint",
            {Records({kPoint}), Text("A"), Tab(), Text("1"), On(2), Text("2.5"), Off(2), Text("0")},
            "<p>" + Cell("72pt", "A", "1<b>2</b>") + "<b>.5</b>0</p>\n"},
        // Longer than the room before the stop: the cell grows, and the
        // text follows with no gap.
        BodyCase{"TextThatDoesNotFitFollowsDirectly",
                 {Records({{2, 0, 0x20, 720}}), Text("ABC"), Tab(), Text("longer")},
                 "<p>" + Cell("36pt", "ABC", "longer") + "</p>\n"},
        // The layer counts "ab" from the stop on (to column 12); on the page
        // it ends at 10, so the next stop (20) is 72 pt on.
        BodyCase{"TheNextTabCountsFromWhereTheAlignedTextEnds",
                 {Records({kRight, {1, 0, 0x20, 2880}}), Tab(), Text("ab"), Tab(), Text("c")},
                 "<p>" + Cell("72pt", "", "ab") + Cell("72pt", "") + "c</p>\n"},
        // "abc" ends at 10 on the page, where the layer has 13 and sends the
        // tab to 15; the page's next stop is 12.
        BodyCase{"TheNextStopIsThePagesNotTheLayers",
                 {Records({kRight, {1, 0, 0x20, 1728}}), Text("X"), Tab(), Text("abc"), Tab(),
                  Text("Y")},
                 "<p>" + Cell("72pt", "X", "abc") + Cell("14.4pt", "") + "Y</p>\n"},
        BodyCase{"CentredTextReachesHalfItsWidthPastTheStop",
                 {Records({kCentre, {1, 0, 0x20, 1728}, {1, 0, 0x20, 2880}}), Tab(), Text("abcdef"),
                  Tab(), Text("Y")},
                 // "abcdef" reaches column 13: the next stop is 20.
                 "<p>" + Cell("72pt", "") + Cell("72pt", Centred("abcdef")) + "Y</p>\n"},
        BodyCase{"LeadersFillTheCellSpacesAndControlsAreNone",
                 {Records({{2, 0, '.', kCol10}}), Text("AB"), Tab(), Text("x"), Paragraph(),
                  Records({{1, 0, '<', kCol10}}), Tab(), Paragraph(), Records({{1, 0, 0x07, 720}}),
                  Tab()},
                 "<p>" + Cell("72pt", "AB", "x", "...........") + "</p>\n<p>" +
                     Cell("72pt", "", "", Repeat("&lt;", 11)) + "</p>\n<p>" + Cell("36pt", "") +
                     "</p>\n"},
        // However far the stop, a leader writes at most kMaxTabFill.
        BodyCase{"ALeaderIsBounded",
                 {Records({{1, 0, '-', 144 * 1000}}), Tab()},
                 "<p>" +
                     Cell("7200pt", "", "",
                          Repeat("-", static_cast<size_t>(formats::HtmlWriter::kMaxTabFill))) +
                     "</p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// The text of a right stop ends at a line break (and at the paragraph's
// end): the text on the next line starts its own cell at the left indent.
TEST(HtmlTabs, AlignedTextEndsAtALineBreak) {
    EXPECT_EQ(
        Body(Html({Records({kRight}), Tab(), Text("ab"), LineEnd(), Text("cd"), Tab(), Text("e")},
                  "doc.fft", formats::LineEnds::Newline)),
        "<p>" + Cell("72pt", "", "ab") + "<br>" + Cell("72pt", "cd", "e") + "</p>\n");
}

// The page scans text many bytes at a time: an escaped character or one of
// several bytes at any place of the text (two steps of sixteen bytes and
// one of eight) is escaped and takes one column, so a tab after 41
// characters reaches column 45 (324 pt).
TEST(HtmlText, EscapesAndCountsColumnsAtEveryPlaceOfAStep) {
    struct Character {
        Step step;
        std::string_view written;
    };
    const Character characters[] = {
        {Text("&"), "&amp;"},     {Text("<"), "&lt;"},    {Text("'"), "&#39;"},
        {Text(">"), "&gt;"},      {Text("\""), "&quot;"}, {Special(6), "&nbsp;"},
        {Byte(0x51), "\xC3\xA9"},  // e acute: two bytes, one column
        {Byte(0x4A), "\xC2\xA2"},  // the cent sign shares U+00A0's lead byte and stays itself
        {Special(7), "-"},         // the hyphen of the text
    };
    for (const Character& character : characters) {
        for (size_t at = 0; at <= 40; ++at) {
            SCOPED_TRACE(testing::Message() << character.written << " after " << at);
            const std::string before(at, 'a');
            const std::string after(40 - at, 'a');
            EXPECT_EQ(
                Body(Html({Text(before), character.step, Text(after), Tab()})),
                "<p>" + Cell("324pt", before + std::string(character.written) + after) + "</p>\n");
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
    const std::string item = "<p style=\"margin-left:36pt;text-indent:-36pt\">" +
                             Cell("36pt", "1.") + "First<br>second</p>\n";
    EXPECT_EQ(Body(Html(steps, "doc.fft", formats::LineEnds::Newline)), item + item + item);
}

// Letters keep their natural width at every size: no letter spacing, and a
// font larger than 12 pt gets lines at least 1.2 times its height; smaller
// ones keep the document's line height.
INSTANTIATE_TEST_SUITE_P(
    LargeFonts, HtmlBody,
    ::testing::Values(
        BodyCase{"AParagraphInALargeFont",
                 {Font(1, 36), LineHeight(240), Text("A"), Paragraph(), LineHeight(800), Text("B"),
                  Paragraph(), Font(1, 24), Text("C")},
                 "<p class=\"font-1\" style=\"font-size:18pt;line-height:21.6pt\">A</p>\n"
                 "<p class=\"font-1\" style=\"font-size:18pt;line-height:40pt\">B</p>\n"
                 "<p class=\"font-1\" style=\"font-size:12pt;line-height:40pt\">C</p>\n"},
        BodyCase{"ASpanInALargeFont",
                 {Font(1, 20), Text("a"), Font(2, 50), Text("B"), Paragraph(), Font(2, 50),
                  Text("C"), Font(1, 20), Text("d")},
                 "<p class=\"font-1\" style=\"font-size:10pt\">a"
                 "<span class=\"font-2\" style=\"font-size:25pt;line-height:30pt\">B</span></p>\n"
                 "<p class=\"font-2\" style=\"font-size:25pt;line-height:30pt\">C"
                 "<span class=\"font-1\" style=\"font-size:10pt\">d</span></p>\n"},
        BodyCase{"AnEmptyParagraphTakesTheFontBeforeIt",
                 {Font(1, 36), Text("A"), Paragraph(), Paragraph()},
                 "<p class=\"font-1\" style=\"font-size:18pt;line-height:21.6pt\">A</p>\n"
                 "<p class=\"font-1\" style=\"font-size:18pt;line-height:21.6pt\"><br></p>\n"},
        // The stops are where the document put them, whatever the font: an
        // 18-point "AB" still has its cell up to column 10.
        BodyCase{"TabsReachTheirStopsInAnyFont",
                 {Stops({1440, 2880}), Font(1, 36), Text("AB"), Tab(), Text("C"), Font(1, 24),
                  Tab(), Text("D")},
                 "<p class=\"font-1\" style=\"font-size:18pt;line-height:21.6pt\">" +
                     Cell("72pt", "AB") + Cell("72pt", "C") +
                     "<span class=\"font-1\" style=\"font-size:12pt\">D</span></p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// Straight to the writer, as the layer hands a paragraph on: page ends
// inside paragraphs, kept lines, alignment gaps.
using Call = std::function<void(formats::HtmlWriter&)>;

std::string Direct(const std::vector<Call>& calls) {
    formats::StringSink sink;
    {
        formats::OutputStream out(sink);
        formats::HtmlWriter writer(out);
        writer.StartDocument(formats::DocumentInfo{"doc.fft", 0});
        for (const Call& call : calls) call(writer);
        writer.EndDocument();
        out.Finish();
    }
    return Body(sink.bytes());
}

formats::ParagraphStyle Kept(int32_t left = 0, std::span<const formats::TabStop> stops = {}) {
    formats::ParagraphStyle style;
    style.lines = formats::ParagraphStyle::Lines::Kept;
    style.leftIndent = style.firstLineIndent = left;
    style.tabStops = stops;
    return style;
}

Call Para(formats::ParagraphStyle style, std::vector<Call> content, formats::RunStyle run = {}) {
    return [=](formats::HtmlWriter& w) {
        w.StartParagraph(style);
        w.StartRun(run);
        for (const Call& call : content) call(w);
        w.EndRun();
        w.EndParagraph();
    };
}
Call T(std::string text) {
    return [text](formats::HtmlWriter& w) { w.Text(text); };
}
Call Run(formats::RunStyle style) {
    return [style](formats::HtmlWriter& w) {
        w.EndRun();
        w.StartRun(style);
    };
}
Call Page(uint32_t number) {
    return [number](formats::HtmlWriter& w) { w.PageBreak(number); };
}
const Call kBr = [](formats::HtmlWriter& w) { w.LineBreak(); };
const Call kShy = [](formats::HtmlWriter& w) { w.SoftHyphen(); };
// A tab from where the layer counts it to a position.
Call TabTo(int32_t position, int32_t from, const formats::TabStop* stop = nullptr,
           uint32_t blanks = 0) {
    return [=](formats::HtmlWriter& w) { w.Tab(formats::TabTarget{stop, position, from, blanks}); };
}

std::string Mark(int page) {
    return "<span class=\"page-end\" data-page=\"" + std::to_string(page) + "\"></span>";
}

formats::RunStyle BoldUnder() {
    formats::RunStyle style;
    style.bold = style.underline = true;
    return style;
}

struct DirectCase {
    const char* name;
    std::vector<Call> calls;
    std::string body;
};

class HtmlDirect : public ::testing::TestWithParam<DirectCase> {};

TEST_P(HtmlDirect, IsExactlyThis) { EXPECT_EQ(Direct(GetParam().calls), GetParam().body); }

const formats::TabStop kGapStop{formats::TabStop::Kind::Left, 1440, 0, 0, true};

INSTANTIATE_TEST_SUITE_P(
    PageEnds, HtmlDirect,
    ::testing::Values(
        // One paragraph across the page end: a mark between its words, in
        // a joined paragraph where the line goes on.
        DirectCase{"InsideAJoinedParagraphAMarkBetweenWords",
                   {Para({}, {T("one two "), Page(2), T("three")})},
                   "<p>one two " + Mark(2) + "three</p>\n"},
        DirectCase{"AfterAWordOfASyllableHyphen",
                   {Para({}, {T("syl"), kShy, T("lable"), Page(2), T("next")})},
                   "<p>syl&shy;lable" + Mark(2) + "next</p>\n"},
        DirectCase{"SeveralInOneParagraph",
                   {Para({}, {T("a "), Page(2), T("b "), Page(3), T("c")})},
                   "<p>a " + Mark(2) + "b " + Mark(3) + "c</p>\n"},
        // The mark stands outside every element, so that it can be a block
        // when printed.
        DirectCase{"InsideBoldUnderlinedRuns",
                   {Para({}, {T("a "), Page(2), T("b"), Run({}), T(" c")}, BoldUnder())},
                   "<p><b><u>a </u></b>" + Mark(2) + "<b><u>b</u></b> c</p>\n"},
        // In a kept paragraph it ends the printed line too.
        DirectCase{"InsideAKeptParagraphItEndsTheLine",
                   {Para(Kept(), {T("one"), kBr, T("two"), Page(2), T("three")})},
                   "<p>one<br>two<br>" + Mark(2) + "three</p>\n"},
        DirectCase{"SeveralBetweenParagraphsAreEmptyPages",
                   {Para({}, {T("a")}), Page(2), Page(3), Page(4), Para({}, {T("b")})},
                   "<p>a</p>\n<hr class=\"page-end\">\n<hr class=\"page-end\">\n"
                   "<hr class=\"page-end\">\n<p>b</p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

INSTANTIATE_TEST_SUITE_P(
    Lines, HtmlDirect,
    ::testing::Values(
        // A kept line's alignment gap is a tab to its stop: a cell.
        DirectCase{"AnAlignmentGapIsACellToItsStop",
                   {Para(Kept(0, std::span(&kGapStop, 1)),
                         {T("MOVE"), TabTo(1440, 576, &kGapStop, 6), T("TOTAL")})},
                   "<p>" + Cell("72pt", "MOVE", "", "", "      ") + "TOTAL</p>\n"},
        // Each kept line starts at the left indent; elements close at the
        // line's end, so that a cell on the next line holds its own.
        DirectCase{"EachKeptLineStartsAtTheLeftIndent",
                   {Para(Kept(288), {T("ab"), kBr, T("c"), TabTo(1440, 432), T("d")}, BoldUnder())},
                   "<p style=\"margin-left:14.4pt\"><b><u>ab</u></b><br>" +
                       Cell("57.6pt", "<b><u>c</u></b>") + "<b><u>d</u></b></p>\n"},
        // After a kept paragraph's page end the line starts at the left
        // indent as after a <br>.
        DirectCase{"AfterAKeptPageEndTheLineStartsAgain",
                   {Para(Kept(), {T("a"), Page(2), T("bc"), TabTo(720, 288), T("d")})},
                   "<p>a<br>" + Mark(2) + Cell("36pt", "bc") + "d</p>\n"},
        // Where a joined paragraph's line starts is the browser's: a tab
        // the layer counts on a later printed line, after a page end, or
        // after more than a line of text is the gap the layer counted.
        DirectCase{"AJoinedParagraphsLaterLineHasTheLayersGap",
                   {Para({}, {T("abc def"), TabTo(720, 432), T("x")})},
                   "<p>abc def" + Gap("14.4pt") + "x</p>\n"},
        DirectCase{"AfterAJoinedPageEndTheLayersGap",
                   {Para({}, {T("abc "), Page(2), T("de"), TabTo(720, 288), T("x")})},
                   "<p>abc " + Mark(2) + "de" + Gap("21.6pt") + "x</p>\n"},
        DirectCase{"JoinedTextLongerThanALineIsNotACell",
                   {Para({}, {T(std::string(90, 'a')), TabTo(13680, 12960), T("x")})},
                   "<p>" + std::string(90, 'a') + Gap("36pt") + "x</p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace fft::formatstest
