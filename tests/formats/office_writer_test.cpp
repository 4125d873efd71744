// The docx and odt writers over scripted document-layer calls: the package
// they write (read back strictly, zip_reader.h) and the markup each
// structure becomes; and the zip writer under them.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "formats/office/docx_writer.h"
#include "formats/office/odt_writer.h"
#include "formats/office/zip_writer.h"
#include "zip_reader.h"

namespace fft::formats {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;

using testing::ReadZip;
using testing::ZipMember;
using Member = ZipMember;

// The members of a zip archive in their order.
std::vector<Member> Unzip(const std::string& archive) { return ReadZip(archive).members; }

std::vector<std::string> Names(const std::vector<Member>& members) {
    std::vector<std::string> names;
    for (const Member& m : members) names.push_back(m.name);
    return names;
}

const Member* Find(const std::vector<Member>& members, std::string_view name) {
    for (const Member& m : members) {
        if (m.name == name) return &m;
    }
    return nullptr;
}

using Script = std::function<void(DocumentListener&)>;

// The calls in script through a writer into out, wrapped in a document.
template <class Writer>
void Convert(OutputStream& out, const Script& script) {
    Writer writer(out);
    writer.StartDocument(DocumentInfo{"t.fft", 0});
    script(writer);
    writer.EndDocument();
}

// The archive a writer makes of the calls in script, wrapped in a document
// and its first page.
template <class Writer>
std::string Write(const Script& script) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&data, &size);
    {
        OutputStream out(memory);
        Convert<Writer>(out, script);
        EXPECT_TRUE(out.Finish());
    }
    std::fclose(memory);
    std::string archive(data, size);
    std::free(data);
    return archive;
}

std::string Part(const std::string& archive, std::string_view name) {
    const std::vector<Member> members = Unzip(archive);
    const Member* m = Find(members, name);
    if (m == nullptr) {
        ADD_FAILURE() << "no " << name;
        return {};
    }
    return m->bytes;
}

// One paragraph of one run of text.
Script Paragraph(ParagraphStyle paragraph, RunStyle run, std::string text) {
    return [=](DocumentListener& w) {
        w.StartParagraph(paragraph);
        w.StartRun(run);
        w.Text(text);
        w.EndRun();
        w.EndParagraph();
    };
}

const TabStop kStops[] = {
    {TabStop::Kind::Left, 1008, 0, 0},
    {TabStop::Kind::Centre, 2160, 0, U'-'},
    {TabStop::Kind::Decimal, 3312, U',', U'.'},
    {TabStop::Kind::Right, 720, 0, U'_'},
};

ParagraphStyle Styled() {
    ParagraphStyle p;
    p.alignment = ParagraphStyle::Alignment::Justified;
    p.leftIndent = 1008;
    p.firstLineIndent = 0;
    p.lineHeight = 240;
    p.tabStops = kStops;
    return p;
}

ParagraphStyle Indented(int32_t left, int32_t first) {
    ParagraphStyle p;
    p.leftIndent = left;
    p.firstLineIndent = first;
    return p;
}

RunStyle Run(void (*set)(RunStyle&)) {
    RunStyle r;
    set(r);
    return r;
}

RunStyle Emphasis() {
    RunStyle r;
    r.fontHeight = 36;
    r.bold = r.underline = r.strike = r.superscript = true;
    return r;
}

// ---- The packages -----------------------------------------------------------

TEST(OfficePackage, DocxHasItsPartsAndRelationships) {
    const std::vector<Member> members = Unzip(Write<DocxWriter>(Paragraph({}, {}, "x")));
    EXPECT_THAT(Names(members), ElementsAre("[Content_Types].xml", "_rels/.rels",
                                            "word/document.xml", "word/_rels/document.xml.rels",
                                            "word/styles.xml", "word/settings.xml"));
    const std::string types = Find(members, "[Content_Types].xml")->bytes;
    for (const char* part : {"/word/document.xml", "/word/styles.xml", "/word/settings.xml"}) {
        EXPECT_THAT(types, HasSubstr(std::string("PartName=\"") + part + "\"")) << part;
    }
    EXPECT_THAT(Find(members, "_rels/.rels")->bytes, HasSubstr("Target=\"word/document.xml\""));
    EXPECT_THAT(Find(members, "word/styles.xml")->bytes, HasSubstr("w:ascii=\"Courier New\""));
    const std::string settings = Find(members, "word/settings.xml")->bytes;
    EXPECT_THAT(settings, HasSubstr("<w:defaultTabStop w:val=\"720\"/>"));
    // A justified line that ends in a kept line end is not stretched.
    EXPECT_THAT(settings, HasSubstr("<w:compat><w:doNotExpandShiftReturn/></w:compat>"));
}

TEST(OfficePackage, OdtStartsWithItsStoredMimeType) {
    const std::string archive = Write<OdtWriter>(Paragraph({}, {}, "x"));
    const std::vector<Member> members = Unzip(archive);
    EXPECT_THAT(Names(members),
                ElementsAre("mimetype", "content.xml", "styles.xml", "META-INF/manifest.xml"));
    ASSERT_FALSE(members.empty());
    EXPECT_EQ(members[0].bytes, "application/vnd.oasis.opendocument.text");
    EXPECT_TRUE(members[0].stored);
    // Its sizes in its header: no data descriptor, and no extra field.
    EXPECT_EQ(members[0].flags & 0x0008, 0);
    EXPECT_EQ(members[0].localExtraSize, 0);
    // The parts after it are streamed: their sizes follow their data.
    for (size_t i = 1; i < members.size(); ++i) {
        EXPECT_FALSE(members[i].stored) << members[i].name;
        EXPECT_NE(members[i].flags & 0x0008, 0) << members[i].name;
    }
    // Readers that sniff the type find it at byte 38 of the file.
    EXPECT_EQ(archive.substr(30, 8), "mimetype");
    EXPECT_EQ(archive.substr(38, 39), "application/vnd.oasis.opendocument.text");
    const std::string manifest = Find(members, "META-INF/manifest.xml")->bytes;
    for (const char* path : {"\"/\"", "\"content.xml\"", "\"styles.xml\""}) {
        EXPECT_THAT(manifest, HasSubstr(std::string("manifest:full-path=") + path)) << path;
    }
}

// The parts in the order they were added, each with its bytes: given
// whole or written as they come (in many writes, larger than the writer's
// buffer), empty ones among them; a part still open when the next starts
// or the package ends is ended first.
TEST(OfficePackage, PartsAreTheirBytesInOrder) {
    std::string large;
    for (int i = 0; large.size() < 300000; ++i) large += std::to_string(i) + ' ';
    char* data = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&data, &size);
    {
        OutputStream out(memory);
        OfficePackage package(out);
        package.AddBytes("first", "1", true);
        XmlWriter& joined = package.StartPart("joined.xml");
        joined.Start("head");
        for (size_t at = 0; at < large.size(); at += 1000) joined.Text(large.substr(at, 1000));
        joined.Empty("middle");
        EXPECT_TRUE(package.EndPart());
        package.StartPart("empty");
        package.AddBytes("nothing", "");
        package.StartPart("open").Empty("end");
        EXPECT_TRUE(package.Finish()) << out.ErrorText();
        EXPECT_TRUE(out.Finish());
    }
    std::fclose(memory);
    const std::vector<Member> members = Unzip(std::string(data, size));
    std::free(data);
    EXPECT_THAT(Names(members), ElementsAre("first", "joined.xml", "empty", "nothing", "open"));
    ASSERT_EQ(members.size(), 5u);
    EXPECT_EQ(members[1].bytes, "<head>" + large + "<middle/></head>");
    EXPECT_EQ(members[2].bytes, "");
    EXPECT_EQ(members[3].bytes, "");
    EXPECT_EQ(members[4].bytes, "<end/>");
}

// The same calls give the same bytes: no clock in the package.
TEST(OfficePackage, SameInputSameBytes) {
    const Script script = Paragraph(Styled(), Emphasis(), "x");
    EXPECT_EQ(Write<DocxWriter>(script), Write<DocxWriter>(script));
    EXPECT_EQ(Write<OdtWriter>(script), Write<OdtWriter>(script));
}

TEST(OfficePackage, AFullOutputIsReported) {
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    {
        OutputStream out(full);
        DocxWriter writer(out);
        writer.StartDocument(DocumentInfo{"t.fft", 0});
        Paragraph({}, {}, std::string(100000, 'a'))(writer);
        writer.EndDocument();
        EXPECT_FALSE(out.Finish());
        EXPECT_EQ(out.error(), ENOSPC);
    }
    std::fclose(full);
}

// ---- What each structure becomes -------------------------------------------

struct MarkupCase {
    const char* name;
    Script script;
    std::vector<std::string> docx;  // in word/document.xml
    std::vector<std::string> odt;   // in content.xml
    std::vector<std::string> odtAbsent = {};
};

// One run of text on each side of a page end inside the paragraph.
Script BrokenByPageEnd(ParagraphStyle paragraph, RunStyle run) {
    return [=](DocumentListener& w) {
        w.StartParagraph(paragraph);
        w.StartRun(run);
        w.Text("one ");
        w.PageBreak(2);
        w.Text("two");
        w.EndRun();
        w.EndParagraph();
    };
}

ParagraphStyle Kept(ParagraphStyle p) {
    p.lines = ParagraphStyle::Lines::Kept;
    return p;
}

// A stop of the document at column 20, and gaps' stops there and at 30.
const TabStop kPassedStops[] = {
    {TabStop::Kind::Left, 2880, 0, 0},
    {TabStop::Kind::Left, 2880, 0, 0, true},
    {TabStop::Kind::Left, 4320, 0, 0, true},
};

std::vector<MarkupCase> MarkupCases() {
    return {
        {"paragraph properties",
         Paragraph(Styled(), {}, "x"),
         {"<w:tabs><w:tab w:val=\"right\" w:leader=\"underscore\" w:pos=\"720\"/>"
          "<w:tab w:val=\"left\" w:leader=\"none\" w:pos=\"1008\"/>"
          "<w:tab w:val=\"center\" w:leader=\"hyphen\" w:pos=\"2160\"/>"
          "<w:tab w:val=\"decimal\" w:leader=\"dot\" w:pos=\"3312\"/></w:tabs>"
          "<w:spacing w:line=\"240\" w:lineRule=\"atLeast\"/>"
          "<w:ind w:left=\"1008\" w:hanging=\"1008\"/><w:jc w:val=\"both\"/>"},
         // Stop positions from the left indent (1008 twips = 50.4 pt).
         {"fo:margin-left=\"50.4pt\" fo:text-indent=\"-50.4pt\" fo:text-align=\"justify\" "
          "style:line-height-at-least=\"12pt\"",
          "<style:tab-stop style:position=\"-14.4pt\" style:type=\"right\" "
          "style:leader-style=\"solid\" style:leader-text=\"_\"/>"
          "<style:tab-stop style:position=\"0pt\" style:type=\"left\"/>"
          "<style:tab-stop style:position=\"57.6pt\" style:type=\"center\" "
          "style:leader-style=\"solid\" style:leader-text=\"-\"/>"
          "<style:tab-stop style:position=\"115.2pt\" style:type=\"char\" style:char=\",\" "
          "style:leader-style=\"solid\" style:leader-text=\".\"/>"}},
        {"first-line indent",
         Paragraph(Indented(720, 1440), {}, "x"),
         {"<w:ind w:left=\"720\" w:firstLine=\"720\"/>"},
         {"fo:margin-left=\"36pt\" fo:text-indent=\"36pt\""}},
        {"run properties",
         Paragraph({}, Emphasis(), "x"),
         {"<w:r><w:rPr><w:b/><w:strike/><w:sz w:val=\"36\"/><w:szCs w:val=\"36\"/>"
          "<w:u w:val=\"single\"/><w:vertAlign w:val=\"superscript\"/></w:rPr>"
          "<w:t xml:space=\"preserve\">x</w:t></w:r>"},
         {"fo:font-weight=\"bold\" style:text-underline-style=\"solid\" "
          "style:text-underline-width=\"auto\" style:text-underline-color=\"font-color\" "
          "style:text-line-through-style=\"solid\" style:text-position=\"super 58%\" "
          "fo:font-size=\"18pt\"",
          "<text:span text:style-name=\"T1\">x</text:span>"}},
        {"subscript",
         Paragraph({}, Run([](RunStyle& r) { r.subscript = true; }), "x"),
         {"<w:vertAlign w:val=\"subscript\"/>"},
         {"style:text-position=\"sub 58%\""}},
        {"a plain run has no properties",
         Paragraph({}, Run([](RunStyle& r) { r.fontId = 3; }), "x"),
         {"<w:p><w:pPr/><w:r><w:t xml:space=\"preserve\">x</w:t></w:r></w:p>"},
         {"<text:p text:style-name=\"P1\">x</text:p>"}},
        {"text is escaped and split calls join",
         [](DocumentListener& w) {
             w.StartParagraph({});
             w.StartRun({});
             w.Text("a<b");
             w.Text("&c");
             w.EndRun();
             w.EndParagraph();
         },
         {"<w:t xml:space=\"preserve\">a&lt;b&amp;c</w:t>"},
         {">a&lt;b&amp;c</text:p>"}},
        {"tab, soft hyphen, line break",
         [](DocumentListener& w) {
             w.StartParagraph({});
             w.StartRun({});
             w.Text("a");
             w.Tab({});
             w.Text("hy");
             w.SoftHyphen();
             w.Text("phen");
             w.LineBreak();
             w.Text("b");
             w.EndRun();
             w.EndParagraph();
         },
         {"<w:t xml:space=\"preserve\">a</w:t><w:tab/><w:t xml:space=\"preserve\">hy</w:t>"
          "<w:softHyphen/><w:t xml:space=\"preserve\">phen</w:t><w:br/>"
          "<w:t xml:space=\"preserve\">b</w:t>"},
         {">a<text:tab/>hy\xC2\xADphen<text:line-break/>b</text:p>"}},
        // OpenDocument would collapse runs of spaces and drop them at the
        // start of a paragraph and after a tab.
        {"spaces kept",
         [](DocumentListener& w) {
             w.StartParagraph({});
             w.StartRun({});
             w.Text("  a ");
             w.Text("  b");
             w.Tab({});
             w.Text(" c ");
             w.EndRun();
             w.EndParagraph();
         },
         {"<w:t xml:space=\"preserve\">  a   b</w:t><w:tab/><w:t xml:space=\"preserve\"> c "},
         {"><text:s text:c=\"2\"/>a <text:s text:c=\"2\"/>b<text:tab/><text:s/>c </text:p>"}},
        {"spaces across runs",
         [](DocumentListener& w) {
             w.StartParagraph({});
             w.StartRun({});
             w.Text("a ");
             w.EndRun();
             w.StartRun(Run([](RunStyle& r) { r.bold = true; }));
             w.Text(" b");
             w.EndRun();
             w.EndParagraph();
         },
         {},
         {">a <text:span text:style-name=\"T1\"><text:s/>b</text:span></text:p>"}},
        {"page ends break before the next paragraph; an empty page keeps a paragraph",
         [](DocumentListener& w) {
             Paragraph({}, {}, "one")(w);
             w.PageBreak(2);
             w.PageBreak(3);
             Paragraph({}, {}, "three")(w);
         },
         {"<w:p><w:pPr/><w:r><w:t xml:space=\"preserve\">one</w:t></w:r></w:p>"
          "<w:p><w:pPr><w:pageBreakBefore/></w:pPr></w:p>"
          "<w:p><w:pPr><w:pageBreakBefore/></w:pPr><w:r>"},
         {"<text:p text:style-name=\"P1\">one</text:p><text:p text:style-name=\"P2\"/>"
          "<text:p text:style-name=\"P2\">three</text:p>",
          "style:name=\"P2\" style:family=\"paragraph\" style:parent-style-name=\"Standard\">"
          "<style:paragraph-properties fo:break-before=\"page\"/>"}},
        {"a page end inside a paragraph: docx breaks the page in the run; odt goes on in a "
         "paragraph that starts the page, the same but for its first-line indent",
         [](DocumentListener& w) {
             BrokenByPageEnd(Styled(), Run([](RunStyle& r) { r.bold = true; }))(w);
             w.PageBreak(3);
             Paragraph({}, {}, "three")(w);
         },
         {"<w:jc w:val=\"both\"/></w:pPr><w:r><w:rPr><w:b/></w:rPr>"
          "<w:t xml:space=\"preserve\">one </w:t><w:br w:type=\"page\"/>"
          "<w:t xml:space=\"preserve\">two</w:t></w:r></w:p>"
          // The page end after it is the next paragraph's: no empty page.
          "<w:p><w:pPr><w:pageBreakBefore/></w:pPr><w:r>"},
         {"<text:p text:style-name=\"P1\"><text:span text:style-name=\"T1\">one </text:span>"
          "</text:p><text:p text:style-name=\"P2\"><text:span text:style-name=\"T1\">two"
          "</text:span></text:p><text:p text:style-name=\"P3\">three</text:p>",
          "style:name=\"P2\" style:family=\"paragraph\" style:parent-style-name=\"Standard\">"
          "<style:paragraph-properties fo:margin-left=\"50.4pt\" fo:text-indent=\"0pt\" "
          "fo:margin-top=\"0pt\" fo:text-align=\"justify\" "
          "style:line-height-at-least=\"12pt\" fo:break-before=\"page\"><style:tab-stops>"
          "<style:tab-stop style:position=\"-14.4pt\""}},
        {"a page end inside a paragraph that has no first-line indent of its own",
         BrokenByPageEnd(Indented(720, 1440), {}),
         {"one </w:t><w:br w:type=\"page\"/><w:t xml:space=\"preserve\">two"},
         {"<text:p text:style-name=\"P2\">two</text:p>",
          "style:name=\"P2\" style:family=\"paragraph\" style:parent-style-name=\"Standard\">"
          "<style:paragraph-properties fo:margin-left=\"36pt\" fo:text-indent=\"0pt\" "
          "fo:margin-top=\"0pt\" fo:break-before=\"page\"/>"}},
        // docx keeps the alignment and its settings keep the lines from
        // stretching; odt writes the paragraph left-aligned.
        {"a justified paragraph kept line by line",
         [](DocumentListener& w) {
             w.StartParagraph(Kept(Styled()));
             w.StartRun({});
             w.Text("a b");
             w.LineBreak();
             w.Text("c");
             w.EndRun();
             w.EndParagraph();
         },
         {"<w:jc w:val=\"both\"/>", "a b</w:t><w:br/>"},
         {"a b<text:line-break/>c"},
         {"fo:text-align=\"justify\""}},
        // The gaps' stops are written as the document's are, but where the
        // document has one. A reader takes each tab to the next stop: a gap
        // that passes a stop of the document is a tab more for it.
        {"alignment gaps: tabs to their stops",
         [](DocumentListener& w) {
             ParagraphStyle p = Kept({});
             p.tabStops = kPassedStops;
             w.StartParagraph(p);
             w.StartRun({});
             w.Text("abcd");
             w.Tab({&kPassedStops[2], 4320, 576, 26});
             w.Text("far");
             w.LineBreak();
             w.Text("ab");
             w.Tab({&kPassedStops[1], 2880, 288, 18});
             w.Text("near");
             w.LineBreak();
             w.Text("ab");
             w.Tab({&kPassedStops[0], 2880, 288, 0});
             w.Text("stop");
             w.EndRun();
             w.EndParagraph();
         },
         {"<w:tabs><w:tab w:val=\"left\" w:leader=\"none\" w:pos=\"2880\"/>"
          "<w:tab w:val=\"left\" w:leader=\"none\" w:pos=\"4320\"/></w:tabs>",
          "abcd</w:t><w:tab/><w:tab/><w:t xml:space=\"preserve\">far</w:t><w:br/>"
          "<w:t xml:space=\"preserve\">ab</w:t><w:tab/><w:t xml:space=\"preserve\">near"
          "</w:t><w:br/><w:t xml:space=\"preserve\">ab</w:t><w:tab/><w:t"},
         {"<style:tab-stops><style:tab-stop style:position=\"144pt\" style:type=\"left\"/>"
          "<style:tab-stop style:position=\"216pt\" style:type=\"left\"/></style:tab-stops>",
          "abcd<text:tab/><text:tab/>far<text:line-break/>ab<text:tab/>near<text:line-break/>"
          "ab<text:tab/>stop"}},
        {"an empty document has one paragraph",
         [](DocumentListener&) {},
         {"<w:body><w:p><w:pPr/></w:p><w:sectPr>"},
         {"<office:text><text:p"}},
        {"Letter page", [](DocumentListener&) {}, {"<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"}, {}},
    };
}

TEST(OfficeMarkup, EachStructure) {
    for (const MarkupCase& c : MarkupCases()) {
        const std::string docx = Part(Write<DocxWriter>(c.script), "word/document.xml");
        for (const std::string& want : c.docx) EXPECT_THAT(docx, HasSubstr(want)) << c.name;
        // The body and the styles it uses.
        const std::string package = Write<OdtWriter>(c.script);
        const std::string odt = Part(package, "content.xml") + Part(package, "styles.xml");
        for (const std::string& want : c.odt) EXPECT_THAT(odt, HasSubstr(want)) << c.name;
        for (const std::string& not_ : c.odtAbsent)
            EXPECT_THAT(odt, Not(HasSubstr(not_))) << c.name;
    }
}

// ---- Stops aligned on a comma ----------------------------------------------

const TabStop kCommaStops[] = {
    {TabStop::Kind::Decimal, 4320, U',', U'.'},
    {TabStop::Kind::Left, 5760, 0, 0},
};
const TabStop kPointStop[] = {{TabStop::Kind::Decimal, 4320, U'.', 0}};

// A paragraph of lines, each a tab to the first stop and a cell, and where
// a cell holds "|" a tab to the second stop there.
Script Cells(std::span<const TabStop> stops, std::vector<std::string> lines,
             std::optional<uint32_t> height = {}) {
    return [=](DocumentListener& w) {
        ParagraphStyle p;
        p.tabStops = stops;
        p.lines = ParagraphStyle::Lines::Kept;
        w.StartParagraph(p);
        RunStyle run;
        run.fontHeight = height;
        w.StartRun(run);
        for (size_t i = 0; i < lines.size(); ++i) {
            if (i > 0) w.LineBreak();
            w.Text("Total");
            std::string_view line = lines[i];
            w.Tab({&stops[0], stops[0].position, 720, 0});
            if (const size_t bar = line.find('|'); bar != std::string_view::npos) {
                w.Text(line.substr(0, bar));
                w.Tab({&stops[1], stops[1].position, 720, 0});
                line.remove_prefix(bar + 1);
            }
            // Split as the layer may split it.
            w.Text(line.substr(0, 1));
            if (line.size() > 1) w.Text(line.substr(1));
        }
        w.EndRun();
        w.EndParagraph();
    };
}

// docx: a right stop placed so that the comma starts at the stop, each
// letter 0.6 em of the run's size (144 twips at 12 pt); odt keeps the
// stop on its character.
TEST(OfficeMarkup, DocxStopOnACommaIsARightStopWhereTheCommaStands) {
    struct Case {
        const char* name;
        Script script;
        std::string docxStop;
    };
    const Case cases[] = {
        {"the comma and two figures at 12 pt", Cells(kCommaStops, {"1.234,50"}),
         "<w:tab w:val=\"right\" w:leader=\"dot\" w:pos=\"4752\"/>"},
        {"at 10 pt", Cells(kCommaStops, {"1.234,50"}, 20),
         "w:val=\"right\" w:leader=\"dot\" w:pos=\"4680\""},
        {"rows take the width most of them need", Cells(kCommaStops, {"12,00", "7", "3,25"}),
         "w:val=\"right\" w:leader=\"dot\" w:pos=\"4752\""},
        {"of widths asked equally often, the first", Cells(kCommaStops, {"1,5", "12,00"}),
         "w:val=\"right\" w:leader=\"dot\" w:pos=\"4608\""},
        {"a cell ends at the next tab", Cells(kCommaStops, {"1,5|x,yz"}),
         "w:val=\"right\" w:leader=\"dot\" w:pos=\"4608\"/>"
         "<w:tab w:val=\"left\" w:leader=\"none\" w:pos=\"5760\"/>"},
        {"a cell without the comma ends at the stop", Cells(kCommaStops, {"12"}),
         "w:val=\"right\" w:leader=\"dot\" w:pos=\"4320\""},
        {"no cell on the stop: a decimal stop", Paragraph(Styled(), {}, "x"),
         "<w:tab w:val=\"decimal\" w:leader=\"dot\" w:pos=\"3312\"/>"},
        {"a stop on the point stays a decimal stop", Cells(kPointStop, {"1.5"}),
         "<w:tab w:val=\"decimal\" w:leader=\"none\" w:pos=\"4320\"/>"},
    };
    for (const Case& c : cases) {
        const std::string docx = Part(Write<DocxWriter>(c.script), "word/document.xml");
        EXPECT_THAT(docx, HasSubstr(c.docxStop)) << c.name;
        EXPECT_THAT(docx, HasSubstr("</w:pPr><w:r>")) << c.name;
    }
    EXPECT_THAT(Part(Write<OdtWriter>(Cells(kCommaStops, {"1.234,50"})), "styles.xml"),
                HasSubstr("<style:tab-stop style:position=\"216pt\" style:type=\"char\" "
                          "style:char=\",\""));
}

// A paragraph held to measure its cells is held up to a bound: past it the
// stop is placed for the cells that ended before (not the one open then),
// and the rest of the paragraph is written as it comes, whole and in order.
TEST(OfficeMarkup, DocxHoldsAParagraphOnlyUpToItsBound) {
    const std::string filler(DocxWriter::kMaxHeldParagraph, 'x');
    const std::string docx = Part(Write<DocxWriter>([&](DocumentListener& w) {
                                      Paragraph({}, {}, "before")(w);
                                      w.PageBreak(2);
                                      ParagraphStyle p;
                                      p.tabStops = kCommaStops;
                                      w.StartParagraph(p);
                                      w.StartRun({});
                                      w.Tab({&kCommaStops[0], 4320, 0, 0});
                                      w.Text("1,50");
                                      w.LineBreak();
                                      // Past the bound inside a cell.
                                      w.Tab({&kCommaStops[0], 4320, 0, 0});
                                      w.Text("more,");
                                      w.Text(filler);
                                      w.LineBreak();
                                      w.Tab({&kCommaStops[0], 4320, 0, 0});
                                      w.Text("12,000");
                                      w.EndRun();
                                      w.EndParagraph();
                                      Paragraph({}, {}, "after")(w);
                                  }),
                                  "word/document.xml");
    EXPECT_THAT(docx, HasSubstr("<w:p><w:pPr><w:pageBreakBefore/><w:tabs><w:tab w:val=\"right\" "
                                "w:leader=\"dot\" w:pos=\"4752\"/>"));
    EXPECT_THAT(docx, HasSubstr("<w:tab/><w:t xml:space=\"preserve\">1,50</w:t><w:br/>"
                                "<w:tab/><w:t xml:space=\"preserve\">more," +
                                filler +
                                "</w:t><w:br/><w:tab/>"
                                "<w:t xml:space=\"preserve\">12,000</w:t></w:r></w:p><w:p><w:pPr/>"
                                "<w:r><w:t xml:space=\"preserve\">after"));
}

// Each distinct style is declared once, among the common styles of
// styles.xml after the default one, in the order the body first uses them;
// content.xml is the body alone.
TEST(OfficeMarkup, OdtDeclaresEachStyleOnceInTheCommonStyles) {
    const std::string package = Write<OdtWriter>([](DocumentListener& w) {
        for (int i = 0; i < 3; ++i) {
            Paragraph(Styled(), Emphasis(), "x")(w);
            Paragraph({}, {}, "y")(w);
        }
    });
    const std::string content = Part(package, "content.xml");
    const std::string styles = Part(package, "styles.xml");
    EXPECT_THAT(content, Not(HasSubstr("<style:style")));
    EXPECT_THAT(content, Not(HasSubstr("automatic-styles")));
    EXPECT_THAT(content, HasSubstr("</office:font-face-decls><office:body><office:text>"
                                   "<text:p text:style-name=\"P1\"><text:span "
                                   "text:style-name=\"T1\">x</text:span></text:p>"
                                   "<text:p text:style-name=\"P2\">y</text:p>"
                                   "<text:p text:style-name=\"P1\">"));
    EXPECT_TRUE(
        content.ends_with("</text:p></office:text></office:body></office:document-content>"));
    const size_t standard = styles.find("<style:style style:name=\"Standard\"");
    const size_t p1 = styles.find("<style:style style:name=\"P1\"");
    const size_t t1 = styles.find("<style:style style:name=\"T1\"");
    const size_t p2 = styles.find("<style:style style:name=\"P2\"");
    const size_t end = styles.find("</office:styles>");
    ASSERT_NE(standard, std::string::npos);
    EXPECT_LT(standard, p1);
    EXPECT_LT(p1, t1);
    EXPECT_LT(t1, p2);
    EXPECT_LT(p2, end);
    EXPECT_THAT(styles, Not(HasSubstr("\"P3\"")));
    EXPECT_THAT(styles, Not(HasSubstr("\"T2\"")));
    EXPECT_THAT(styles, HasSubstr("</office:styles><office:automatic-styles><style:page-layout"));
}

// Past the cap of remembered styles, a paragraph still gets a style of its
// own, declared once more. Styles past the memory held for them go on in a
// temporary file and come out whole and in order; where that file cannot
// be made, the output fails naming the temporary folder.
TEST(OfficeMarkup, OdtStylesPastTheCapAreStillDeclared) {
    // Enough paragraphs of styles of their own to pass the memory bound.
    size_t n = OdtWriter::kMaxRememberedStyles + 5;
    while (n * 150 < OdtWriter::kMaxHeldStyles) n *= 2;
    const Script script = [n](DocumentListener& w) {
        for (size_t i = 0; i < n; ++i) {
            Paragraph(Indented(static_cast<int32_t>(i), 0), {}, "x")(w);
        }
        Paragraph(Indented(1, 0), {}, "x")(w);
    };
    const std::string package = Write<OdtWriter>(script);
    const std::string content = Part(package, "content.xml");
    const std::string styles = Part(package, "styles.xml");
    ASSERT_GT(styles.size(), OdtWriter::kMaxHeldStyles);
    const std::string last = "P" + std::to_string(n);
    EXPECT_THAT(styles, HasSubstr("<style:style style:name=\"" + last + "\""));
    EXPECT_THAT(content, HasSubstr("<text:p text:style-name=\"" + last + "\">"));
    // A remembered one is used again.
    EXPECT_THAT(styles, Not(HasSubstr("\"P" + std::to_string(n + 1) + "\"")));
    size_t at = 0;
    for (size_t i = 1; i <= n; ++i) {
        at = styles.find("style:name=\"P" + std::to_string(i) + "\"", at);
        ASSERT_NE(at, std::string::npos) << "P" << i << " missing or out of order";
    }
    EXPECT_TRUE(styles.ends_with("</office:master-styles></office:document-styles>"));

    const char* folder = "/nonexistent-fft-folder";
    const char* saved = std::getenv("TMPDIR");
    const std::string kept = saved != nullptr ? saved : "";
    setenv("TMPDIR", folder, 1);
    std::FILE* sink = std::tmpfile();
    ASSERT_NE(sink, nullptr);
    {
        OutputStream out(sink);
        Convert<OdtWriter>(out, script);
        EXPECT_FALSE(out.Finish());
        EXPECT_TRUE(out.temporaryFailed());
        EXPECT_THAT(out.ErrorText(), HasSubstr(folder));
    }
    std::fclose(sink);
    if (saved != nullptr) {
        setenv("TMPDIR", kept.c_str(), 1);
    } else {
        unsetenv("TMPDIR");
    }
}

// ---- The zip writer --------------------------------------------------------

// The archive of a stored and two deflated members, one of them large, where
// sizes and offsets from from on are Zip64.
std::string Archive(uint64_t from, const std::string& large) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&data, &size);
    {
        OutputStream out(memory);
        ZipWriter zip(out, from);
        EXPECT_TRUE(zip.AddStored("stored", "as it is"));
        ByteSink& sink = zip.StartDeflated("large");
        for (size_t at = 0; at < large.size(); at += 4096) sink.Write(large.substr(at, 4096));
        EXPECT_TRUE(zip.EndMember());
        EXPECT_TRUE(zip.AddDeflated("small", "<small/>"));
        EXPECT_TRUE(zip.Finish());
        EXPECT_TRUE(out.Finish());
    }
    std::fclose(memory);
    std::string archive(data, size);
    std::free(data);
    return archive;
}

// Sizes and offsets past 32 bits get their Zip64 records: the data
// descriptor's 8-byte sizes, the central record's extra field, and the end
// records. Shown with the limit lowered, which readers take all the same:
// ours, and Python's zipfile and unzip -t where they are installed.
TEST(ZipWriter, WritesZip64RecordsWhereFieldsPassTheirLimit) {
    std::string large;
    for (int i = 0; large.size() < 200000; ++i) large += "<w:p>" + std::to_string(i) + "</w:p>";
    struct Case {
        const char* name;
        uint64_t from;
        std::vector<bool> zip64;  // each member's central record
        bool zip64End;
    };
    const Case cases[] = {
        {"no field passes", ZipWriter::kZip64From, {false, false, false}, false},
        // The stored member's sizes are 8; the large one's pass; the third
        // member's offset passes, and so does the directory's.
        {"from 1000", 1000, {false, true, true}, true},
        {"from 0", 0, {true, true, true}, true},
    };
    for (const Case& c : cases) {
        const std::string archive = Archive(c.from, large);
        const testing::ZipArchive read = ReadZip(archive);
        ASSERT_EQ(read.members.size(), 3u) << c.name;
        EXPECT_EQ(read.members[0].bytes, "as it is") << c.name;
        EXPECT_EQ(read.members[1].bytes, large) << c.name;
        EXPECT_EQ(read.members[2].bytes, "<small/>") << c.name;
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(read.members[i].zip64, c.zip64[i]) << c.name << " " << i;
            EXPECT_EQ(read.members[i].localExtraSize, 0) << c.name << " " << i;
        }
        EXPECT_EQ(read.zip64End, c.zip64End) << c.name;

        char path[] = "/tmp/fft-zip-XXXXXX";
        const int fd = mkstemp(path);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(write(fd, archive.data(), archive.size()), static_cast<ssize_t>(archive.size()));
        close(fd);
        const std::string file(path);
        if (std::system("python3 -c '' 2>/dev/null") == 0) {
            EXPECT_EQ(
                std::system(("python3 -c 'import sys, zipfile; z = zipfile.ZipFile(sys.argv[1]);"
                             " sys.exit(z.testzip() is not None or len(z.namelist()) != 3)' " +
                             file)
                                .c_str()),
                0)
                << c.name << ": Python's zipfile";
        }
        if (std::system("command -v unzip >/dev/null") == 0) {
            EXPECT_EQ(std::system(("unzip -tqq " + file).c_str()), 0) << c.name << ": unzip -t";
        }
        unlink(path);
    }
}

}  // namespace
}  // namespace fft::formats
