// PDF output: scripted routine calls through the document layer, the file
// read back (pdf_reading.h) and the text drawn found by position.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "formats/layer/document_writer.h"
#include "pdf_reading.h"
#include "scripted_calls.h"
#include "writer_harness.h"

namespace fft::formatstest {
namespace {

using Drawn = PdfDrawn;
using Page = PdfPage;

std::string Pdf(const std::vector<Step>& steps, formats::Paper paper = formats::Paper::Letter) {
    formats::WriterOptions options;
    options.codePage = &Page37();
    options.name = "dir/doc.fft";
    options.paper = paper;
    // Whatever was asked, the pdf format takes the printed lines.
    options.lineEnds = formats::LineEnds::Join;
    return RunWriter(formats::Format::Pdf, options, [&](formats::DocumentWriter& w) {
        for (const Step& step : steps) step(w);
    });
}

// The drawn text that starts with text on the page, or an empty one.
Drawn Find(const Page& page, const std::string& text) {
    for (const Drawn& d : page.drawn)
        if (d.text.rfind(text, 0) == 0) return d;
    ADD_FAILURE() << "'" << text << "' is not drawn in " << page.content;
    return {};
}

constexpr double kLeft = 18;  // the left margin, points
constexpr double kTop = 792 - 36;

TEST(PdfLayout, EachPrintedLineIsALineAtItsIndentAndLineHeight) {
    const std::vector<Page> pages =
        Pages(Pdf({Text("one"), LineEnd(), Text("two"), Paragraph(), Paragraph(),
                   Indents(720, 1440), Text("three"), LineEnd(), Text("four"), Paragraph(),
                   LineHeight(360), Indents(0, 0), Text("five"), LineEnd(), Text("six"),
                   DocumentEnd()}));
    ASSERT_EQ(pages.size(), 1u);
    const Page& page = pages[0];
    EXPECT_EQ(page.width, 612);
    EXPECT_EQ(page.height, 792);
    struct Line {
        const char* text;
        double x;      // points from the left margin
        double below;  // the baseline, points below the first
    };
    // The empty paragraph is a blank line; the indented paragraph's first
    // line stands at its first-line indent, the next at its left indent;
    // lines of 18 pt once the line height is set, each baseline a fifth of
    // its line above the line's bottom.
    const Line lines[] = {{"one", 0, 0},     {"two", 0, 12},     {"three", 72, 36},
                          {"four", 36, 48},  {"five", 0, 64.8},  {"six", 0, 82.8}};
    const double first = Find(page, "one").y;
    EXPECT_NEAR(first, kTop - 12 + 12 / 5.0, 0.01);
    for (const Line& line : lines) {
        const Drawn d = Find(page, line.text);
        EXPECT_EQ(d.text, line.text);
        EXPECT_NEAR(d.x, kLeft + line.x, 0.01) << line.text;
        EXPECT_NEAR(first - d.y, line.below, 0.01) << line.text;
    }
}

// Text after a tab stands at the stop as its kind aligns it, in columns of
// 7.2 pt: stops at 2880 twips, 144 pt.
TEST(PdfLayout, TextAfterATabIsAlignedOnItsStop) {
    struct Case {
        const char* name;
        TabStopRecord stop;
        const char* text;
        double x;  // where the text after the tab starts, from the left margin
    };
    const Case cases[] = {
        {"left", {1, 0, 0x20, 2880}, "abc", 144},
        {"right", {2, 0, 0x20, 2880}, "abc", 144 - 3 * 7.2},
        {"centre", {3, 0, 0x20, 2880}, "abcd", 144 - 2 * 7.2},
        {"decimal", {4, '.', 0x20, 2880}, "12.50", 144 - 2 * 7.2},
        {"decimal without the character", {4, '.', 0x20, 2880}, "125", 144 - 3 * 7.2},
        {"right, pushed past the text before", {2, 0, 0x20, 360}, "abc", 2 * 7.2},
    };
    for (const Case& c : cases) {
        const std::vector<Page> pages =
            Pages(Pdf({Records({c.stop}), Text("AB"), Tab(), Text(c.text), DocumentEnd()}));
        ASSERT_EQ(pages.size(), 1u) << c.name;
        EXPECT_NEAR(Find(pages[0], "AB").x, kLeft, 0.01) << c.name;
        EXPECT_NEAR(Find(pages[0], c.text).x, kLeft + c.x, 0.01) << c.name;
    }
}

TEST(PdfLayout, ALeaderFillsTheGapBeforeTheStop) {
    const std::vector<Page> pages =
        Pages(Pdf({Records({{2, 0, '.', 2880}}), Text("AB"), Tab(), Text("9"), DocumentEnd()}));
    ASSERT_EQ(pages.size(), 1u);
    // Whole dots from the end of "AB" up to the right-aligned "9".
    const Drawn dots = Find(pages[0], "...");
    EXPECT_EQ(dots.text, std::string(17, '.'));
    EXPECT_NEAR(dots.x, kLeft + 2 * 7.2, 0.01);
}

// Each character takes a column whatever its size: a 10 pt run's letters
// are spaced to 7.2 pt, a 24 pt run's take their own 14.4 pt.
TEST(PdfLayout, CharactersKeepTheModulesColumnsAndLargeOnesTheirWidth) {
    const std::vector<Page> pages = Pages(Pdf({Font(1, 20), Text("small"), Tab(), Font(1, 24),
                                               Text("x"), LineEnd(), Font(1, 48), Text("big"),
                                               Tab(), Font(1, 24), Text("y"), DocumentEnd()}));
    ASSERT_EQ(pages.size(), 1u);
    const Drawn small = Find(pages[0], "small");
    EXPECT_EQ(small.size, 10);
    EXPECT_NEAR(small.spacing, 1.2, 0.01);
    // The tab after 5 columns goes to the next multiple of 5, 72 pt.
    EXPECT_NEAR(Find(pages[0], "x").x, kLeft + 72, 0.01);
    const Drawn big = Find(pages[0], "big");
    EXPECT_EQ(big.size, 24);
    EXPECT_EQ(big.spacing, 0);
    EXPECT_NEAR(Find(pages[0], "y").x, kLeft + 3 * 14.4, 0.01);
}

TEST(PdfText, BoldIsTheBoldFaceAndScriptsAreSmallerAndMoved) {
    const std::vector<Page> pages = Pages(Pdf(
        {Text("a"), On(2), Text("b"), Off(2), On(11), Text("c"), Off(11), On(10), Text("d"),
         Off(10), DocumentEnd()}));
    ASSERT_EQ(pages.size(), 1u);
    const Drawn a = Find(pages[0], "a"), b = Find(pages[0], "b"), c = Find(pages[0], "c"),
                d = Find(pages[0], "d");
    EXPECT_NE(a.font, b.font);
    EXPECT_EQ(a.font, c.font);
    EXPECT_EQ(a.size, 12);
    EXPECT_NEAR(c.size, 12 * 0.7, 0.01);
    EXPECT_GT(c.y, a.y);
    EXPECT_NEAR(d.size, 12 * 0.7, 0.01);
    EXPECT_LT(d.y, a.y);
    EXPECT_NEAR(d.x - a.x, 3 * 7.2, 0.01);
}

TEST(PdfText, UnderlineAndStrikeAreLinesUnderTheirRunOnly) {
    const std::vector<Page> pages = Pages(
        Pdf({Text("ab"), On(4), Text("cd"), Off(4), On(12), Text("efg"), Off(12), DocumentEnd()}));
    ASSERT_EQ(pages.size(), 1u);
    static const std::regex kRectangle("([-\\d.]+) ([-\\d.]+) ([-\\d.]+) ([-\\d.]+) re f");
    std::vector<std::pair<double, double>> spans;  // x and width
    std::vector<double> heights;
    const std::string& content = pages[0].content;
    for (auto it = std::sregex_iterator(content.begin(), content.end(), kRectangle);
         it != std::sregex_iterator(); ++it) {
        spans.emplace_back(std::stod((*it)[1]), std::stod((*it)[3]));
        heights.push_back(std::stod((*it)[2]));
    }
    ASSERT_EQ(spans.size(), 2u) << content;
    EXPECT_NEAR(spans[0].first, kLeft + 2 * 7.2, 0.01);
    EXPECT_NEAR(spans[0].second, 2 * 7.2, 0.01);
    EXPECT_NEAR(spans[1].first, kLeft + 4 * 7.2, 0.01);
    EXPECT_NEAR(spans[1].second, 3 * 7.2, 0.01);
    const double baseline = Find(pages[0], "ab").y;
    EXPECT_LT(heights[0], baseline);  // the underline under the baseline
    EXPECT_GT(heights[1], baseline);  // the strike through the letters
}

TEST(PdfPages, PageEndsArePagesAndAFullPageGoesOnOnANewOne) {
    // A page end between paragraphs, one inside a paragraph (which ends its
    // printed line), and two in a row: an empty page.
    const std::vector<Page> ends =
        Pages(Pdf({Text("p1"), Paragraph(), PageEnd(), Text("p2"), LineEnd(), Text("x"),
                   PageEnd(), Text("p3"), Paragraph(), PageEnd(), PageEnd(), Text("p5"),
                   DocumentEnd()}));
    ASSERT_EQ(ends.size(), 5u);
    EXPECT_EQ(ends[2].drawn.size(), 1u);
    EXPECT_NEAR(Find(ends[2], "p3").y, Find(ends[0], "p1").y, 0.01);
    EXPECT_TRUE(ends[3].drawn.empty());

    // 60 lines of 12 pt fill the 10 inches of a Letter page, 64 an A4 one.
    struct Case {
        formats::Paper paper;
        double width, height;
        size_t lines;
    };
    for (const Case& c : {Case{formats::Paper::Letter, 612, 792, 60},
                          Case{formats::Paper::A4, 595.28, 841.89, 64}}) {
        std::vector<Step> steps;
        for (size_t i = 0; i <= c.lines; ++i) {
            steps.push_back(Text("L" + std::to_string(i)));
            steps.push_back(LineEnd());
        }
        steps.push_back(DocumentEnd());
        const std::vector<Page> pages = Pages(Pdf(steps, c.paper));
        ASSERT_EQ(pages.size(), 2u) << c.lines;
        EXPECT_NEAR(pages[0].width, c.width, 0.01);
        EXPECT_NEAR(pages[0].height, c.height, 0.01);
        EXPECT_EQ(pages[0].drawn.size(), c.lines);
        EXPECT_NEAR(Find(pages[1], "L" + std::to_string(c.lines)).y, Find(pages[0], "L0").y, 0.01);
    }
}

TEST(PdfPages, APageWithALinePastTheMarginIsDrawnToFit) {
    const std::vector<Page> narrow = Pages(Pdf({Text(std::string(80, 'a')), DocumentEnd()}));
    ASSERT_EQ(narrow.size(), 1u);
    EXPECT_EQ(narrow[0].content.find(" cm"), std::string::npos);
    // 96 columns, 691.2 pt, into the 576 pt between the margins.
    const std::vector<Page> wide = Pages(Pdf({Text(std::string(96, 'a')), DocumentEnd()}));
    ASSERT_EQ(wide.size(), 1u);
    EXPECT_THAT(wide[0].content, ::testing::StartsWith("q 0.83 0 0 0.83 "));
    EXPECT_THAT(wide[0].content, ::testing::EndsWith("Q\n"));
    // A stop a thousand inches out draws the page at a tenth, never at 0.
    const std::vector<Page> far = Pages(
        Pdf({Records({{1, 0, 0x20, 1440000}}), Text("a"), Tab(), Text("b"), DocumentEnd()}));
    ASSERT_EQ(far.size(), 1u);
    EXPECT_THAT(far[0].content, ::testing::StartsWith("q 0.1 0 0 0.1 "));
}

TEST(PdfFile, TheSameDocumentGivesTheSameBytes) {
    const std::vector<Step> steps = {Text("same"), DocumentEnd()};
    const std::string first = Pdf(steps);
    EXPECT_EQ(Pdf(steps), first);
    EXPECT_NE(Pdf({Text("other"), DocumentEnd()}), first);
    EXPECT_THAT(first, ::testing::StartsWith("%PDF-1.7\n"));
    EXPECT_THAT(first, ::testing::HasSubstr("/ID ["));
}

// A document cut short (no paragraph or document end, a run still bold, a
// page end just before) is a whole file of what was read.
TEST(PdfFile, ADocumentCutShortIsAFileOfWhatWasRead) {
    const std::vector<Page> pages =
        Pages(Pdf({Text("kept"), Paragraph(), PageEnd(), On(2), Text("cut"), LineEnd(), Text("off")}));
    ASSERT_EQ(pages.size(), 2u);
    EXPECT_EQ(Find(pages[1], "cut").text, "cut");
    EXPECT_EQ(Find(pages[1], "off").text, "off");
}

// The structure: a Document element over a P for each paragraph that draws
// text, whose marked content on each page the parent tree leads back to it.
TEST(PdfFile, EachParagraphIsAPElementOfItsMarkedContent) {
    const std::string bytes =
        Pdf({Text("first"), Paragraph(), Paragraph(), Text("split"), PageEnd(), Text("over"),
             Paragraph(), DocumentEnd()});
    const PdfStructure structure = ReadPdfStructure(bytes);
    EXPECT_TRUE(structure.marked);
    EXPECT_EQ(structure.documentType, "Document");
    // The empty paragraph draws nothing and has no element.
    ASSERT_EQ(structure.paragraphs.size(), 2u);
    const std::vector<Page> pages = Pages(bytes);
    ASSERT_EQ(pages.size(), 2u);
    const PdfParagraph& first = structure.paragraphs[0];
    ASSERT_EQ(first.pieces.size(), 1u);
    EXPECT_EQ(first.pieces[0].first, 0u);
    EXPECT_EQ(structure.parentTree[pages[0].structParents][first.pieces[0].second], 0);
    const PdfParagraph& split = structure.paragraphs[1];
    EXPECT_EQ(split.type, "P");
    ASSERT_EQ(split.pieces.size(), 2u);
    for (size_t i = 0; i < 2; ++i) {
        const auto [page, mcid] = split.pieces[i];
        EXPECT_EQ(page, i);
        const std::string& content = pages[i].content;
        EXPECT_THAT(content, ::testing::HasSubstr("/P <</MCID " + std::to_string(mcid) + ">> BDC"));
        // As many marks closed as opened.
        size_t opened = 0, closed = 0;
        for (size_t at = content.find("BDC"); at != std::string::npos; at = content.find("BDC", at + 1))
            ++opened;
        for (size_t at = content.find("EMC"); at != std::string::npos; at = content.find("EMC", at + 1))
            ++closed;
        EXPECT_EQ(opened, closed);
        // The parent tree leads from the page's mark back to the paragraph.
        const long long key = pages[i].structParents;
        ASSERT_GE(key, 0);
        ASSERT_LT(static_cast<size_t>(key), structure.parentTree.size());
        ASSERT_LT(static_cast<size_t>(mcid), structure.parentTree[key].size());
        EXPECT_EQ(structure.parentTree[key][mcid], 1);
    }
}

}  // namespace
}  // namespace fft::formatstest
