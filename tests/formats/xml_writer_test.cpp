// The XML writer alone: what it escapes and leaves out, how it closes
// elements, and that a file-backed writer gives the same bytes.
#include "formats/office/xml_writer.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fft::formats {
namespace {

// Drives XmlWriter directly and compares its bytes with exact strings. Most tests use a writer
// without a sink, which holds its output in memory where bytes() can read it; the last two attach
// a FileSink to see output leave in pieces and a failed write reported. Running through them is
// the state the writer keeps between calls: the stack of open elements, and whether the latest
// start tag can still take attributes. Tables of cases cover escaping and closing, and separate
// tests cover taking bytes out and appending one writer to another.
struct EscapeCase {
    const char* name;
    std::string input;
    const char* text;       // as element content
    const char* attribute;  // as an attribute value
};

// Attributes escape more than text does. A parser turns a raw tab or line feed in an attribute
// value into a space, and a raw carriage return into a line feed anywhere, so those are written as
// character references. The control string gives its length, 10, because a zero byte would
// otherwise end it. Literals are split after some escapes because a hex escape swallows any hex
// digits that follow: "\x00b" would be one character.
const EscapeCase kEscapes[] = {
    {"plain", "abc xyz", "abc xyz", "abc xyz"},
    {"markup", "a<b>&c", "a&lt;b&gt;&amp;c", "a&lt;b&gt;&amp;c"},
    {"entity-looking", "&amp;", "&amp;amp;", "&amp;amp;"},
    {"quotes", "say \"hi\" 'x'", "say \"hi\" 'x'", "say &quot;hi&quot; 'x'"},
    {"cdata end", "]]>", "]]&gt;", "]]&gt;"},
    {"tab and line feed", "a\tb\nc", "a\tb\nc", "a&#9;b&#10;c"},
    {"carriage return", "a\rb", "a&#13;b", "a&#13;b"},
    {"forbidden controls",
     std::string("a\x00"
                 "b\x01\x08\x0B\x0C\x0E\x1F"
                 "c",
                 10),
     "abc", "abc"},
    {"U+FFFE and U+FFFF",
     "a\xEF\xBF\xBE"
     "b\xEF\xBF\xBF"
     "c",
     "abc", "abc"},
    {"U+FFFD and U+FEFF kept", "\xEF\xBF\xBD\xEF\xBB\xBF", "\xEF\xBF\xBD\xEF\xBB\xBF",
     "\xEF\xBF\xBD\xEF\xBB\xBF"},
    {"non-ASCII kept", "caf\xC3\xA9 \xE2\x80\x91 \xF0\x9F\x98\x80",
     "caf\xC3\xA9 \xE2\x80\x91 \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x80\x91 \xF0\x9F\x98\x80"},
    {"control at the end", "x\x1F", "x", "x"},
};

TEST(XmlWriter, EscapesTextAndAttributes) {
    for (const EscapeCase& c : kEscapes) {
        XmlWriter x;
        x.Start("e");
        // The attribute must come before the text, since text ends the start tag.
        x.Attribute("a", c.input);
        x.Text(c.input);
        x.End();
        EXPECT_EQ(x.bytes(), std::string("<e a=\"") + c.attribute + "\">" + c.text + "</e>")
            << c.name;
    }
}

TEST(XmlWriter, ClosesElementsInOrder) {
    struct Case {
        const char* name;
        // A plain function pointer, so the scripts must be lambdas without captures.
        void (*script)(XmlWriter&);
        const char* expected;
    };
    const Case cases[] = {
        {"empty element", [](XmlWriter& x) { x.Empty("br"); }, "<br/>"},
        {"attributes only",
         [](XmlWriter& x) {
             x.Start("tab");
             x.Attribute("pos", 1008);
             x.Attribute("val", -5);
             x.End();
         },
         "<tab pos=\"1008\" val=\"-5\"/>"},
        {"nested",
         [](XmlWriter& x) {
             x.Start("p");
             x.Start("r");
             x.Text("a");
             x.End();
             x.Empty("tab");
             x.End();
         },
         "<p><r>a</r><tab/></p>"},
        {"empty text keeps a start tag open for attributes",
         [](XmlWriter& x) {
             x.Start("p");
             // Empty text must not end the start tag, or the attribute after it would have nowhere
             // to go and the element could not close as "/>".
             x.Text("");
             x.Attribute("k", "v");
             x.End();
         },
         "<p k=\"v\"/>"},
        {"finish closes what is open",
         [](XmlWriter& x) {
             x.Start("a");
             x.Start("b");
             x.Text("t");
             x.Finish();
         },
         "<a><b>t</b></a>"},
        {"an end with nothing open is nothing", [](XmlWriter& x) { x.End(); }, ""},
    };
    for (const Case& c : cases) {
        XmlWriter x;
        c.script(x);
        EXPECT_EQ(x.bytes(), c.expected) << c.name;
        // Also holds for the stray End, which must not take the depth below zero.
        EXPECT_EQ(x.depth(), 0u) << c.name;
    }
}

TEST(XmlWriter, TakeLeavesElementsOpen) {
    XmlWriter x;
    x.Start("root");
    x.Start("list");
    // Take hands over the bytes and empties the buffer, and it ends the open start tag of "list"
    // with its ">". The element stack is kept, so Finish still writes both end tags although their
    // start tags are no longer in bytes().
    EXPECT_EQ(x.Take(), "<root><list>");
    x.Empty("item");
    x.Finish();
    EXPECT_EQ(x.bytes(), "<item/></list></root>");
}

// What another writer held is written in place, and the elements it left
// open are closed by the writer it was appended to.
TEST(XmlWriter, AppendTakesOverWhatWasHeld) {
    XmlWriter x;
    x.Start("p");
    x.Start("props");  // a start tag still open for attributes
    XmlWriter held;
    held.Start("r");
    held.Start("t");
    held.Text("a");
    // Append first ends the open "props" tag, then writes the held bytes and moves the open "r"
    // and "t" onto x's stack. The "b" that follows therefore lands inside "t", giving "ab", and
    // held is left empty with nothing open.
    x.Append(held);
    EXPECT_EQ(held.depth(), 0u);
    EXPECT_EQ(held.bytes(), "");
    x.Text("b");
    x.Finish();
    EXPECT_EQ(x.bytes(), "<p><props><r><t>ab</t></r></props></p>");
}

// A part many times the flush size reaches the file whole and in order,
// and memory holds no more than one flush's worth.
TEST(XmlWriter, StreamsToAFile) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* file = open_memstream(&data, &size);
    ASSERT_NE(file, nullptr);
    std::string expected = "<doc>";
    {
        FileSink sink(file);
        XmlWriter x(&sink);
        x.Start("doc");
        // Each element is 19 bytes plus the digits of i, so the loop writes 468,890 bytes in all.
        for (int i = 0; i < 20000; ++i) {
            x.Start("p");
            x.Attribute("n", i);
            x.Text("a&b");
            x.End();
            expected += "<p n=\"" + std::to_string(i) + "\">a&amp;b</p>";
            // Checked after every element, not just at the end, so a buffer that grew and was
            // flushed late would be caught.
            EXPECT_LE(x.buffered(), XmlWriter::kFlushSize);
        }
        EXPECT_TRUE(x.Finish());
        EXPECT_EQ(x.error(), 0);
    }
    expected += "</doc>";
    // open_memstream brings data and size up to date only on a flush or close, so the file is
    // closed before they are read. The buffer then belongs to the test, which frees it.
    std::fclose(file);
    EXPECT_EQ(std::string(data, size), expected);
    std::free(data);
}

TEST(XmlWriter, ReportsAFailedWrite) {
    // On Linux this device opens normally, but writes to it fail with ENOSPC, which gives a full
    // disk on demand.
    std::FILE* full = std::fopen("/dev/full", "w");
    if (full == nullptr) GTEST_SKIP() << "no /dev/full";
    FileSink sink(full);
    XmlWriter x(&sink);
    x.Start("doc");
    // Twice the flush size, so output is due to go to the sink before Finish is called. The
    // failure must still show in Finish's result, with the system's error number kept in error().
    x.Text(std::string(XmlWriter::kFlushSize * 2, 'a'));
    EXPECT_FALSE(x.Finish());
    EXPECT_EQ(x.error(), ENOSPC);
    std::fclose(full);
}

}  // namespace
}  // namespace fft::formats
