// HTML output over scripted routine calls: the page around the document,
// then the body each sequence of calls makes, tabs apart.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "codepage.h"
#include "writer_harness.h"

namespace fft::hosttest {
namespace {

// Replays lists of Call values on the HTML writer and compares the page it makes with exact text.
// Small builders make single calls, Text, Stops and Concat join them into scripts, and Page sends
// a script through RunWriter, which adds the opening and closing calls. Body cuts the page down to
// what the body element holds, and the tab test cuts that down to the last paragraph. Each page
// gets a new writer, so the cases share only the code page.
const host::CodePage& Cp037() {
    // Loaded at the first call and kept to the end of the program, because Page passes its address
    // on. If loading fails, the test that called first reports it, and an empty code page is
    // returned so that the optional is not read without a value.
    static const host::CodePage page = [] {
        std::string error;
        std::optional<host::CodePage> loaded = host::CodePage::Load(37, error);
        EXPECT_TRUE(loaded) << error;
        return loaded ? std::move(*loaded) : host::CodePage();
    }();
    return page;
}

// One routine call of a script.
struct Call {
    // Property passes on all four values; the other kinds use only a.
    enum Kind { Char, Special, Break, Property, FontId, FontHeight, LineHeight, TabStop } kind;
    // Signed values are stored by a cast, and Page casts line heights and tab positions back, so a
    // negative one keeps its value.
    uint32_t a = 0, b = 0, c = 0, d = 0;
};

Call Ch(uint32_t c) { return {Call::Char, c}; }
Call Sp(uint32_t code) { return {Call::Special, code}; }
// Kind 1 ends a paragraph. Kind 2 ends the document too: the cases expect nothing from the calls
// after it.
Call Br(uint32_t kind) { return {Call::Break, kind}; }
// As the cases below expect, attribute 2 gives b, 4 gives u, 10 gives sub, 11 gives sup and 12
// gives s.
Call Attr(uint32_t attribute, bool on) { return {Call::Property, 8, attribute, on ? 1u : 0u}; }
Call Align(uint32_t x) { return {Call::Property, 12, x}; }
// Both are twips, 20 to a point, and first is a position of its own, not an offset from left. The
// page gets the difference: 1440 and 0 become a margin of 72pt and a text indent of -72pt, and
// equal values need no text indent.
Call Indents(int32_t left, int32_t first) {
    return {Call::Property, 13, static_cast<uint32_t>(left), 0, static_cast<uint32_t>(first)};
}
// Opens a list of stops that TabsEnd closes; a later list replaces this one rather than adding to
// it.
Call TabsBegin() { return {Call::Property, 21}; }
Call TabsEnd() { return {Call::Property, 23}; }
Call Stop(int32_t position) { return {Call::TabStop, static_cast<uint32_t>(position)}; }
Call Font(uint32_t id) { return {Call::FontId, id}; }
// Half points allow sizes such as 10.5pt, which is 21 here.
Call Height(uint32_t halfPoints) { return {Call::FontHeight, halfPoints}; }
Call Leading(int32_t twips) { return {Call::LineHeight, static_cast<uint32_t>(twips)}; }

// EBCDIC letters for ASCII text ("AB" -> C1 C2), as SOEmitChar calls.
std::vector<Call> Text(std::string_view ascii) {
    std::vector<Call> calls;
    for (const char c : ascii) {
        // EBCDIC capitals lie in three runs with gaps between them, so each run needs its own
        // base: R is 0xD9 but S is 0xE2. Other characters, blanks included, are dropped without
        // notice; scripts give those by Ch.
        if (c >= 'A' && c <= 'I') calls.push_back(Ch(0xC1 + (c - 'A')));
        if (c >= 'J' && c <= 'R') calls.push_back(Ch(0xD1 + (c - 'J')));
        if (c >= 'S' && c <= 'Z') calls.push_back(Ch(0xE2 + (c - 'S')));
    }
    return calls;
}

std::vector<Call> Concat(std::initializer_list<std::vector<Call>> parts) {
    std::vector<Call> all;
    for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
    return all;
}

std::string Page(const std::vector<Call>& calls, const std::string& name = "doc.fft") {
    host::WriterOptions options;
    options.codePage = &Cp037();
    options.name = name;
    // The lambda may hold calls by reference, as RunWriter runs it before returning. RunWriter
    // also makes the closing calls, so a script need not end with a break.
    return RunWriter(host::Format::Html, options, [&](host::DocumentWriter& w) {
        for (const Call& call : calls) {
            switch (call.kind) {
                case Call::Char: w.EmitChar(call.a); break;
                case Call::Special: w.EmitSpecial(call.a); break;
                case Call::Break: w.EmitBreak(call.a, 0); break;
                case Call::Property: w.SetProperty(call.a, call.b, call.c, call.d); break;
                case Call::FontId: w.SetFontId(call.a); break;
                case Call::FontHeight: w.SetFontHeight(call.a); break;
                case Call::LineHeight:
                    // Only the height varies between scripts; the cast brings back its sign.
                    w.SetLineHeight(3, static_cast<int32_t>(call.a), 0, 0);
                    break;
                case Call::TabStop: {
                    // Stops differ only in their position, the last member; the other members are
                    // the same for all of them.
                    const TabStopRecord stop{1, 0, 0x20, static_cast<int32_t>(call.a)};
                    w.AddTabStop(stop);
                    break;
                }
            }
        }
    });
}

// What the page has between <body> and </body>; the page must end there.
std::string Body(const std::vector<Call>& calls) {
    const std::string page = Page(calls);
    const std::string open = "<body>\n";
    const std::string close = "</body>\n</html>\n";
    const size_t start = page.find(open);
    EXPECT_NE(start, std::string::npos) << page;
    EXPECT_TRUE(page.ends_with(close)) << page;
    // The checks above do not stop the test, so this keeps substr from a start that was not found.
    // The whole page then goes into the caller's comparison.
    if (start == std::string::npos || !page.ends_with(close)) return page;
    // The opening text has 7 bytes and the closing text 16. With the opening at 100 and a body of
    // 9 bytes the page has 132, and 132 - 16 - 100 - 7 gives the 9 back.
    return page.substr(start + open.size(), page.size() - close.size() - start - open.size());
}

TEST(HtmlPage, IsAStandaloneUtf8Document) {
    const std::string page = Page(Concat({Text("A"), {Br(2)}}));
    EXPECT_TRUE(page.starts_with("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"));
    EXPECT_THAT(page, ::testing::HasSubstr("<style>\n"));
    // Each of these would make the page load or point to something outside itself.
    for (const char* external : {"<script", "src=", "href=", "url(", "@import"}) {
        EXPECT_THAT(page, ::testing::Not(::testing::HasSubstr(external)));
    }
    EXPECT_TRUE(page.ends_with("<body>\n<p>A</p>\n</body>\n</html>\n")) << page;
}

TEST(HtmlPage, IsCompleteWithoutAnEndOfDocument) {
    // No break comes and the attribute is never turned off, so the end of the run has to close
    // both b and p.
    EXPECT_EQ(Body(Concat({{Attr(2, true)}, Text("A")})), "<p><b>A</b></p>\n");
}

struct TitleCase {
    std::string name;
    std::string title;
};

// GoogleTest finds this by the argument's type and prints the name; without it a failing case
// would show as raw bytes.
void PrintTo(const TitleCase& c, std::ostream* os) { *os << c.name; }

class HtmlTitle : public ::testing::TestWithParam<TitleCase> {};

TEST_P(HtmlTitle, IsTheBaseNameEscaped) {
    // The script is empty because the title comes from the options alone. With both tags in the
    // text sought, a folder left before the name would fail the match.
    EXPECT_THAT(Page({}, GetParam().name),
                ::testing::HasSubstr("<title>" + GetParam().title + "</title>"));
}

// These cases go by number, without a name generator, as file names hold characters that a test
// name may not.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlTitle,
    ::testing::Values(TitleCase{"report.fft", "report.fft"},
                      TitleCase{"/data/in/report.fft", "report.fft"}, TitleCase{"-", "stdin"},
                      TitleCase{"a<b>&\"c\".fft", "a&lt;b&gt;&amp;&quot;c&quot;.fft"},
                      TitleCase{"r\xC3\xA9sum\xC3\xA9.fft", "r\xC3\xA9sum\xC3\xA9.fft"},
                      // Not UTF-8 (Latin-1 e acute): replaced.
                      TitleCase{"caf\xE9.fft", "caf\xEF\xBF\xBD.fft"}));

struct BodyCase {
    const char* name;
    std::vector<Call> calls;
    std::string body;
};

void PrintTo(const BodyCase& c, std::ostream* os) { *os << c.name; }

// One fixture and one test serve the three tables below: paragraphs, attributes and specials.
class HtmlBody : public ::testing::TestWithParam<BodyCase> {};

TEST_P(HtmlBody, IsExactlyThis) { EXPECT_EQ(Body(GetParam().calls), GetParam().body); }

// A paragraph opens at its first content and takes the style set by then; changes made while A is
// open show only on B. A break of kind 1 with nothing open still makes an empty paragraph, but the
// final kind 2 does not. Line heights are twips, so 270 is 13.5pt. The character 0x1C1 must not be
// cut to its low byte 0xC1, which would draw an A.
INSTANTIATE_TEST_SUITE_P(
    Paragraphs, HtmlBody,
    ::testing::Values(
        BodyCase{"OnePerBreak", Concat({Text("A"), {Br(1)}, Text("B"), {Br(2)}}),
                 "<p>A</p>\n<p>B</p>\n"},
        BodyCase{"EmptyParagraphsStay", {Br(1), Br(1), Br(2)}, "<p></p>\n<p></p>\n"},
        BodyCase{"NothingAfterTheEnd", Concat({Text("A"), {Br(2)}, Text("B"), {Br(1), Sp(4)}}),
                 "<p>A</p>\n"},
        // & < > " in code page 037.
        BodyCase{"TextIsEscaped",
                 {Ch(0x50), Ch(0x4C), Ch(0x6E), Ch(0x7F), Br(2)},
                 "<p>&amp;&lt;&gt;&quot;</p>\n"},
        BodyCase{"BytesThatDecodeToNothingOpenNothing", {Ch(0x25), Ch(0xFF), Ch(0x1C1), Br(2)}, ""},
        BodyCase{"StyleIsTheStateAtTheFirstContent",
                 Concat({{Align(4), Leading(240)},
                         Text("A"),
                         {Align(1), Leading(270), Br(1)},
                         Text("B"),
                         {Br(2)}}),
                 "<p style=\"line-height:12pt;text-align:justify\">A</p>\n"
                 "<p style=\"line-height:13.5pt\">B</p>\n"},
        BodyCase{"EqualIndents", Concat({{Indents(1008, 1008)}, Text("A")}),
                 "<p style=\"margin-left:50.4pt\">A</p>\n"},
        BodyCase{"FirstLineIndentedFurther", Concat({{Indents(720, 1440)}, Text("A")}),
                 "<p style=\"margin-left:36pt;text-indent:36pt\">A</p>\n"},
        BodyCase{"HangingIndent", Concat({{Indents(1440, 0)}, Text("A")}),
                 "<p style=\"margin-left:72pt;text-indent:-72pt\">A</p>\n"},
        BodyCase{"FontAndSizes", Concat({{Font(3), Height(21), Leading(250)}, Text("A")}),
                 "<p class=\"font-3\" style=\"font-size:10.5pt;line-height:12.5pt\">A</p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// Elements open only when content comes, nested in the order their attributes were turned on. To
// end an outer one, the writer closes all inside it and reopens the rest: with b, u and s open, b
// off closes s, u and b, then opens u and s again for C. A font other than the paragraph's becomes
// a span outside the attributes, so b closes before it and opens again within; back in the
// paragraph's font, no span is needed.
INSTANTIATE_TEST_SUITE_P(
    Attributes, HtmlBody,
    ::testing::Values(
        BodyCase{"EachItsElement",
                 Concat({{Attr(2, true)},
                         Text("A"),
                         {Attr(2, false), Attr(4, true)},
                         Text("B"),
                         {Attr(4, false), Attr(12, true)},
                         Text("C"),
                         {Attr(12, false), Attr(11, true)},
                         Text("D"),
                         {Attr(11, false), Attr(10, true)},
                         Text("E")}),
                 "<p><b>A</b><u>B</u><s>C</s><sup>D</sup><sub>E</sub></p>\n"},
        BodyCase{"NestedInTheOrderTheyCameOn", Concat({{Attr(4, true), Attr(2, true)}, Text("A")}),
                 "<p><u><b>A</b></u></p>\n"},
        BodyCase{"OuterOffClosesAndReopensInner",
                 Concat({{Attr(2, true)},
                         Text("A"),
                         {Attr(4, true), Attr(12, true)},
                         Text("B"),
                         {Attr(2, false)},
                         Text("C"),
                         {Attr(4, false)},
                         Text("D")}),
                 "<p><b>A<u><s>B</s></u></b><u><s>C</s></u><s>D</s></p>\n"},
        BodyCase{"OnWhileOnOpensNoSecond",
                 Concat({{Attr(2, true)}, Text("A"), {Attr(2, true)}, Text("B")}),
                 "<p><b>AB</b></p>\n"},
        BodyCase{"OnAgainKeepsItsPlace",
                 Concat({{Attr(4, true), Attr(2, true), Attr(4, true)}, Text("A")}),
                 "<p><u><b>A</b></u></p>\n"},
        BodyCase{"WithoutContentNoElement",
                 Concat({{Attr(2, true), Attr(2, false), Attr(4, true)}, Text("A")}),
                 "<p><u>A</u></p>\n"},
        BodyCase{"ClosedAtBreakReopenedAfter",
                 Concat({{Attr(2, true)}, Text("A"), {Br(1)}, Text("B"), {Br(2)}}),
                 "<p><b>A</b></p>\n<p><b>B</b></p>\n"},
        // The module ends a superscript only after the break.
        BodyCase{"OffAfterTheBreakNotReopened",
                 Concat({{Attr(11, true)}, Text("A"), {Br(1), Attr(11, false)}, Text("B")}),
                 "<p><sup>A</sup></p>\n<p>B</p>\n"},
        BodyCase{"FontChangeInsideAParagraphIsASpan",
                 Concat({{Font(1), Height(24)},
                         Text("A"),
                         {Attr(2, true)},
                         Text("B"),
                         {Font(2), Height(24)},
                         Text("C"),
                         {Font(1), Height(24)},
                         Text("D")}),
                 "<p class=\"font-1\" style=\"font-size:12pt\">A<b>B</b>"
                 "<span class=\"font-2\" style=\"font-size:12pt\"><b>C</b></span><b>D</b></p>\n"}),
    [](const auto& param) { return std::string(param.param.name); });

// Codes that draw nothing must not open a paragraph either, hence the empty body. A page end
// closes the open paragraph, and the next content opens a new one with the attributes still on, as
// C in b shows. A closing break straight after a page end adds no empty paragraph.
INSTANTIATE_TEST_SUITE_P(
    Specials, HtmlBody,
    ::testing::Values(
        BodyCase{"TextSpecials", {Sp(3), Sp(6), Sp(7), Br(2)}, "<p>&shy;&nbsp;\xE2\x80\x91</p>\n"},
        BodyCase{"MarksAreEmptySpans",
                 {Sp(8), Sp(9), Sp(10)},
                 "<p><span class=\"special-8\"></span><span class=\"special-9\"></span>"
                 "<span class=\"special-10\"></span></p>\n"},
        BodyCase{"OthersAreNothing", {Sp(0), Sp(2), Sp(5), Sp(11)}, ""},
        BodyCase{"PageEndSplitsTheParagraph",
                 Concat({Text("A"), {Attr(2, true)}, Text("B"), {Sp(4)}, Text("C"), {Br(1)}}),
                 "<p>A<b>B</b></p>\n<hr class=\"page-end\">\n<p><b>C</b></p>\n"},
        BodyCase{"PageEndBetweenParagraphs",
                 {Br(1), Sp(4), Br(2)},
                 "<p></p>\n<hr class=\"page-end\">\n"}),
    [](const auto& param) { return std::string(param.param.name); });

struct TabCase {
    const char* name;
    std::vector<Call> before;  // the calls before the tab, which "Z" follows
    std::string paragraph;     // what the last paragraph holds
};

void PrintTo(const TabCase& c, std::ostream* os) { *os << c.name; }

class HtmlTabs : public ::testing::TestWithParam<TabCase> {};

// A tab becomes blanks up to the first stop beyond the column, or to the next multiple of 5 where
// there is none. A column is 144 twips: after A the column is 1, so a stop at 1008, column 7,
// gives six blanks, while ABC without stops gets two, up to 5.
TEST_P(HtmlTabs, FillToTheStop) {
    // The Z marks where the blanks end, so their number can be compared.
    const std::string body = Body(Concat({GetParam().before, {Sp(1)}, Text("Z")}));
    // Looks for the end of the last paragraph's start tag, which may carry a style. If there is no
    // paragraph, both searches give npos and the check below stops the test.
    const size_t open = body.find('>', body.rfind("<p"));
    const size_t close = body.rfind("</p>");
    ASSERT_TRUE(open != std::string::npos && close != std::string::npos && open < close) << body;
    EXPECT_EQ(body.substr(open + 1, close - open - 1), GetParam().paragraph);
}

std::vector<Call> Stops(std::initializer_list<int32_t> positions) {
    std::vector<Call> calls{TabsBegin()};
    // The order is kept, since the first stop beyond the column in list order wins, not the
    // nearest: with 2160 before 1008, a tab after A goes to column 15, fourteen blanks on.
    for (const int32_t p : positions) calls.push_back(Stop(p));
    calls.push_back(TabsEnd());
    return calls;
}

// Stops at 1008 and 2160 twips are columns 7 and 15.
INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlTabs,
    ::testing::Values(
        TabCase{"NoStopsNextMultipleOf5", Text("ABC"), "ABC  Z"},
        TabCase{"AtAMultipleOf5TheNextOne", Text("ABCDE"), "ABCDE     Z"},
        TabCase{"ToTheFirstStopBeyond", Concat({Stops({1008, 2160}), Text("A")}), "A      Z"},
        TabCase{"AStopAtTheColumnIsNotBeyond", Concat({Stops({1008, 2160}), Text("ABCDEFG")}),
                "ABCDEFG        Z"},
        TabCase{"StopsInTheOrderTold", Concat({Stops({2160, 1008}), Text("A")}),
                "A              Z"},
        TabCase{"PastTheLastStop", Concat({Stops({1008}), Text("ABCDEFGH")}), "ABCDEFGH  Z"},
        TabCase{"ANewListReplacesTheOld", Concat({Stops({1008}), Stops({2160}), Text("A")}),
                "A              Z"},
        TabCase{"AfterATabFromItsStop", Concat({Stops({1008, 2160}), Text("A"), {Sp(1)}}),
                "A              Z"},
        // A required space and hyphen take a column; the syllable hyphen,
        // the marks and bytes that decode to nothing draw none.
        TabCase{"WhatTakesAColumn",
                {Ch(0xC1), Sp(6), Sp(7), Sp(3), Sp(8), Ch(0x25)},
                "A&nbsp;\xE2\x80\x91&shy;<span class=\"special-8\"></span>  Z"},
        TabCase{"FromTheFirstLineIndent",
                Concat({Stops({1008, 2160}), {Indents(0, 720)}, Text("A")}), "A Z"},
        TabCase{"ResetAtABreak", Concat({Text("ABCDEF"), {Br(1)}, Text("A")}), "A    Z"},
        TabCase{"ResetAtAPageEnd", Concat({Text("ABCDEF"), {Sp(4)}, Text("A")}), "A    Z"},
        // Positions count by their low 16 bits, as the module counts them.
        TabCase{"StopPositionsBy16Bits", Concat({Stops({65536 + 1008}), Text("A")}), "A      Z"}),
    [](const auto& param) { return std::string(param.param.name); });

}  // namespace
}  // namespace fft::hosttest
