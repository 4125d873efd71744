// JSON output over scripted routine calls: the exact line, every member and
// its order, the text against the text format, the counts, fonts and
// tab-stop definitions, names that are not clean UTF-8, and text that
// reaches the output while the document is still being read.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "formats/encoding/codepage.h"
#include "formats/json/json_paragraphs.h"
#include "formats/json/json_writer.h"
#include "formats/output/byte_sink.h"
#include "formats/output/spool_file.h"
#include "scripted_calls.h"
#include "writer_harness.h"

namespace fft::formatstest {
namespace {

using Json = nlohmann::ordered_json;

formats::WriterOptions Options() {
    formats::WriterOptions options;
    options.codePage = &Page37();
    options.name = "doc.fft";
    return options;
}

using Script = std::function<void(formats::DocumentWriter&)>;

std::string Output(const formats::WriterOptions& options, const Script& script,
                   formats::Format format = formats::Format::Json,
                   const host::RunOptions& run = {}) {
    return RunWriter(format, options, script, run);
}

// The output parsed, after checking that it is one line ended by a newline.
Json Parsed(const std::string& out) {
    EXPECT_THAT(out, ::testing::EndsWith("}\n"));
    EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
    return Json::parse(out);
}

// A call the text scripts make: char, special or break.
struct Call {
    char kind;  // 'c', 's' or 'b'
    uint32_t value;
};

Script Calls(const std::vector<Call>& calls) {
    return [calls](formats::DocumentWriter& w) {
        for (const Call& call : calls) {
            if (call.kind == 'c') w.EmitChar(call.value);
            if (call.kind == 's') w.EmitSpecial(call.value);
            if (call.kind == 'b') w.EmitBreak(call.value, 0);
        }
    };
}

constexpr const char* kType =
    R"("type":{"id":120,"charSet":1076166912,"name":"IBM DCA/Final Form Text"})";
// An input recognised as Final-Form Text and decoded with the default code
// page, the writer's defaults.
constexpr const char* kRecognised =
    R"("looksLikeFft":true,"nonFftShare":0.0,"codePage":37,"codePageSource":"default")";
constexpr const char* kEmptyStats =
    R"("stats":{"bytes":0,"reads":1,"paragraphs":0,"pages":0,"characters":0,"tabStops":0,)"
    R"("failures":0})";

TEST(JsonOutput, AnEmptyDocumentIsExactlyThisLine) {
    const Script empty = Calls({{'b', 2}});
    EXPECT_EQ(Output(Options(), empty), std::string(R"({"path":"doc.fft",)") + kType + "," +
                                            kRecognised + R"(,"text":"",)" + kEmptyStats +
                                            R"(,"fonts":[],"tabStops":[],"paragraphs":[]})" + "\n");

    formats::WriterOptions withEvents = Options();
    withEvents.withEvents = true;
    EXPECT_EQ(Output(withEvents, empty),
              std::string(R"({"path":"doc.fft",)") + kType + "," + kRecognised + R"(,"text":"",)" +
                  kEmptyStats +
                  R"(,"fonts":[],"tabStops":[],"events":[{"result":"open","value":0},)"
                  R"({"result":"section","value":0},)"
                  R"({"call":"break","kind":2,"zero":0,"answer":0},)"
                  R"({"result":"read","value":-1}],"paragraphs":[]})" +
                  "\n");
}

// Two reads, as the module makes them with breaks answered 1: every call
// kind once or more.
void TwoReads(formats::DocumentWriter& w) {
    w.StartSection(0, 0, 0);
    w.SetCharSet(FFT_DOCUMENT_CHARSET);
    w.SetProperty(13, 720, 0, static_cast<uint32_t>(-360));
    w.SetFontId(0);
    w.SetFontHeight(24);
    w.SetLineHeight(3, 240, 0, 0);
    w.SetProperty(21, 0, 0, 0);
    w.AddTabStop(TabStopRecord{1, 0, 0x20, 1440});
    w.AddTabStop(TabStopRecord{4, 0x2E, 0x20, -20});
    w.SetProperty(23, 0, 0, 0);
    w.EmitChar(0x7F);  // '"'
    w.EmitChar(0xC1);
    w.EmitSpecial(1);
    w.EmitChar(0xE0);  // '\'
    w.EmitBreak(1, 0);
    w.ReadDone(0);
    w.SetFontId(1);
    w.SetFontHeight(20);
    w.SetProperty(8, 2, 1, 0);
    w.EmitChar(0xC2);
    w.SetCharSet(FFT_SPECIAL_CHARSET);
    w.EmitSpecial(6);
    w.SetCharSet(FFT_DOCUMENT_CHARSET);
    w.EmitSpecial(4);
    w.ReportFailure(9);
    w.EmitChar(0x25);  // a control byte: counted, writes nothing
    w.EmitBreak(2, 0);
}

TEST(JsonOutput, EveryMemberInOrderWithItsValues) {
    formats::WriterOptions options = Options();
    options.name = "in/two.fft";
    options.fileSize = 1234;
    const host::RunOptions stopped{.stopAtBreaks = true};
    options.withEvents = true;
    // As under --force for an input that was not taken for FFT.
    options.looksLikeFft = false;
    options.nonFftShare = 0.3125;
    options.codePageSource = formats::CodePageSource::Option;
    const Json expected = Json::parse(R"json({
      "path": "in/two.fft",
      "type": {"id": 120, "charSet": 1076166912, "name": "IBM DCA/Final Form Text"},
      "looksLikeFft": false,
      "nonFftShare": 0.3125,
      "codePage": 37,
      "codePageSource": "option",
      "text": "\"A\t\\\nB\u00a0\f\n",
      "stats": {"bytes": 1234, "reads": 2, "paragraphs": 2, "pages": 1, "characters": 5,
                "tabStops": 2, "failures": 1},
      "fonts": [{"id": 0, "heights": [24]}, {"id": 1, "heights": [20]}],
      "tabStops": [[{"kind": 1, "alignChar": 0, "leaderChar": 32, "position": 1440},
                    {"kind": 4, "alignChar": 46, "leaderChar": 32, "position": -20}]],
      "events": [
        {"result": "open", "value": 0},
        {"result": "section", "value": 0},
        {"call": "section", "a": 0, "b": 0, "c": 0},
        {"call": "charset", "charSet": 1076166912},
        {"call": "property", "code": 13, "x": 720, "y": 0, "z": -360},
        {"call": "fontid", "id": 0},
        {"call": "fontheight", "height": 24},
        {"call": "lineheight", "three": 3, "height": 240, "zero1": 0, "zero2": 0},
        {"call": "property", "code": 21, "x": 0, "y": 0, "z": 0},
        {"call": "tabstop", "kind": 1, "alignChar": 0, "leaderChar": 32, "position": 1440},
        {"call": "tabstop", "kind": 4, "alignChar": 46, "leaderChar": 32, "position": -20},
        {"call": "property", "code": 23, "x": 0, "y": 0, "z": 0},
        {"call": "char", "code": 127},
        {"call": "char", "code": 193},
        {"call": "special", "code": 1},
        {"call": "char", "code": 224},
        {"call": "break", "kind": 1, "zero": 0, "answer": 1},
        {"result": "read", "value": 0},
        {"call": "fontid", "id": 1},
        {"call": "fontheight", "height": 20},
        {"call": "property", "code": 8, "x": 2, "y": 1, "z": 0},
        {"call": "char", "code": 194},
        {"call": "charset", "charSet": 196864},
        {"call": "special", "code": 6},
        {"call": "charset", "charSet": 1076166912},
        {"call": "special", "code": 4},
        {"call": "failure", "code": 9},
        {"call": "char", "code": 37},
        {"call": "break", "kind": 2, "zero": 0, "answer": 0},
        {"result": "read", "value": -1}
      ],
      "paragraphs": [
        {"page": 1, "alignment": "left", "leftIndent": 720, "firstLineIndent": -360,
         "lineHeight": 240, "lines": "joined",
         "tabStops": [{"kind": "left", "position": 1440},
                      {"kind": "decimal", "position": -20, "alignChar": "."}],
         "table": {"columns": [{"kind": "left", "position": -360},
                               {"kind": "left", "position": 1440}]},
         "runs": [{"page": 1, "font": 0, "size": 24, "text": "\"A\t\\", "tabs": [1]}]},
        {"page": 1, "alignment": "left", "leftIndent": 720, "firstLineIndent": -360,
         "lineHeight": 240, "lines": "joined",
         "tabStops": [{"kind": "left", "position": 1440},
                      {"kind": "decimal", "position": -20, "alignChar": "."}],
         "runs": [{"page": 1, "font": 1, "size": 20, "bold": true, "text": "B\u00a0"}]}
      ]
    })json");
    // ordered_json compares members in order, so this checks the order too.
    EXPECT_EQ(Parsed(Output(options, TwoReads, formats::Format::Json, stopped)), expected);

    // Without --with-events the same document has no events member.
    options.withEvents = false;
    Json withoutEvents = expected;
    withoutEvents.erase("events");
    EXPECT_EQ(Parsed(Output(options, TwoReads, formats::Format::Json, stopped)), withoutEvents);
}

// paragraphs: the structure of the text member, a paragraph per object
// (empty ones too), a run per change of attributes, font or size, pages
// counted, line ends per --line-ends; the text member is unchanged by it.
TEST(JsonOutput, ParagraphsHoldTheRunsOfEachParagraph) {
    formats::WriterOptions options = Options();
    options.lineEnds = formats::LineEnds::Newline;
    const auto document = [](formats::DocumentWriter& w) {
        w.SetProperty(12, 4, 0, 0);  // justified
        w.SetFontId(1);
        w.SetFontHeight(20);
        w.EmitChar(0xC1);           // A
        w.SetProperty(8, 4, 1, 0);  // underline on
        w.EmitChar(0xC2);           // B
        w.EmitSpecial(2);           // a line end: a line break
        w.EmitChar(0xC3);           // C
        w.SetProperty(8, 4, 0, 0);
        w.EmitBreak(1, 0);
        w.EmitBreak(1, 0);  // an empty paragraph
        w.SetProperty(12, 1, 0, 0);
        w.EmitSpecial(4);
        w.SetFontHeight(28);
        w.EmitChar(0xC4);  // D, on page 2
        w.EmitBreak(2, 0);
    };
    const Json json = Parsed(Output(options, document));
    EXPECT_EQ(json["text"], "AB\nC\n\n\fD\n");
    // Of the attributes, a run names those that are on.
    const auto run = [](uint32_t page, uint32_t size, bool underline, const char* text) {
        Json made = {{"page", page}, {"font", 1}, {"size", size}};
        if (underline) made["underline"] = true;
        made["text"] = text;
        return made;
    };
    const auto paragraph = [](uint32_t page, const char* alignment, Json runs) {
        return Json{{"page", page},
                    {"alignment", alignment},
                    {"leftIndent", 0},
                    {"firstLineIndent", 0},
                    {"lineHeight", nullptr},
                    {"lines", "kept"},
                    {"tabStops", Json::array()},
                    {"runs", std::move(runs)}};
    };
    const Json expected = Json::array(
        {paragraph(1, "justified",
                   Json::array({run(1, 20, false, "A"), run(1, 20, true, "B\nC")})),
         paragraph(1, "justified", Json::array()),
         paragraph(2, "left", Json::array({run(2, 28, false, "D")}))});
    EXPECT_EQ(json["paragraphs"], expected);
}

// Each run names its own style, however many styles come and go: forty
// fonts, each with every attribute alone and a second size, met twice in
// turn, so that a style comes back after many others and styles that
// differ in one field follow one another.
TEST(JsonOutput, EveryRunNamesItsOwnStyleWhenStylesReturn) {
    const char* const kAttributes[] = {"bold", "underline", "strike", "superscript", "subscript"};
    const uint32_t kAttributeCodes[] = {2, 4, 12, 11, 10};
    struct Style {
        uint32_t font;
        uint32_t size;
        int attribute;  // index in kAttributes, or -1 for none
    };
    std::vector<Style> styles;
    for (uint32_t font = 1; font <= 40; ++font) {
        for (int attribute = -1; attribute < 5; ++attribute)
            styles.push_back({font, 20, attribute});
        styles.push_back({font, 24, -1});
    }
    const auto document = [&](formats::DocumentWriter& w) {
        w.EmitChar(0xC1);  // before any font: a run with neither font nor size
        for (int round = 0; round < 2; ++round) {
            for (const Style& style : styles) {
                w.SetFontId(style.font);
                w.SetFontHeight(style.size);
                for (int a = 0; a < 5; ++a)
                    w.SetProperty(8, kAttributeCodes[a], a == style.attribute, 0);
                w.EmitChar(0xC2);
            }
        }
        w.EmitBreak(2, 0);
    };
    const Json json = Parsed(Output(Options(), document));
    Json expected = Json::array(
        {Json{{"page", 1}, {"font", nullptr}, {"size", nullptr}, {"text", "A"}}});
    for (int round = 0; round < 2; ++round) {
        for (const Style& style : styles) {
            Json run = {{"page", 1}, {"font", style.font}, {"size", style.size}};
            if (style.attribute >= 0) run[kAttributes[style.attribute]] = true;
            run["text"] = "B";
            expected.push_back(run);
        }
    }
    ASSERT_EQ(json["paragraphs"].size(), 1u);
    EXPECT_EQ(json["paragraphs"][0]["runs"], expected);
}

// Each paragraph names its own alignment, indents and line height when
// paragraphs in a row change one of them at a time and change it back.
TEST(JsonOutput, EveryParagraphNamesItsOwnStyleWhenOneFieldChanges) {
    struct Style {
        bool justified;
        int32_t left;
        int32_t first;
        std::optional<int32_t> height;
    };
    const std::vector<Style> styles = {
        {false, 0, 0, std::nullopt},
        {false, 0, 0, std::nullopt},
        {true, 0, 0, std::nullopt},
        {false, 0, 0, std::nullopt},
        {false, 720, 0, std::nullopt},
        {false, 0, 0, std::nullopt},
        {false, 0, -360, std::nullopt},
        {false, 0, 0, 240},
        {false, 0, 0, 240},
        {false, 0, 0, 480},
        {false, 0, 0, 240},
        {true, 720, -360, 240},
        {true, 720, -360, 240},
    };
    const auto document = [&](formats::DocumentWriter& w) {
        for (const Style& style : styles) {
            w.SetProperty(12, style.justified ? 4 : 1, 0, 0);
            w.SetProperty(13, static_cast<uint32_t>(style.left), 0,
                          static_cast<uint32_t>(style.first));
            if (style.height) w.SetLineHeight(3, *style.height, 0, 0);
            w.EmitChar(0xC1);
            w.EmitBreak(1, 0);
        }
        w.EmitBreak(2, 0);
    };
    const Json json = Parsed(Output(Options(), document));
    Json expected = Json::array();
    for (const Style& style : styles) {
        expected.push_back(Json{
            {"page", 1},
            {"alignment", style.justified ? "justified" : "left"},
            {"leftIndent", style.left},
            {"firstLineIndent", style.first},
            {"lineHeight", style.height ? Json(*style.height) : Json(nullptr)},
            {"lines", "joined"},
            {"tabStops", Json::array()},
            {"runs", Json::array({Json{
                         {"page", 1}, {"font", nullptr}, {"size", nullptr}, {"text", "A"}}})}});
    }
    EXPECT_EQ(json["paragraphs"], expected);
}

// The paragraphs member as JsonParagraphs writes it from listener calls such
// as the document layer makes, parsed as the array it goes into.
Json ParagraphsOf(const std::function<void(formats::DocumentListener&)>& calls) {
    formats::SpoolFile spool(256);  // small, so that the spool spills
    formats::JsonParagraphs paragraphs(spool);
    calls(paragraphs);
    paragraphs.Flush();
    formats::StringSink sink;
    {
        formats::OutputStream out(sink);
        out.Write("[");
        EXPECT_TRUE(spool.CopyTo(out));
        out.Write("]");
        EXPECT_TRUE(out.Finish());
    }
    return Json::parse(sink.bytes());
}

using Kind = formats::TabStop::Kind;

// A price table of a memo, kept line by line: its stops (the gap's stop
// left out), its columns, a run cut where a page begins, the column each
// tab starts (one skips a column) and an alignment gap as its blanks.
TEST(JsonParagraphs, NameTheirLinesStopsAndTableAndCutRunsAtPages) {
    const formats::TabStop stops[] = {
        {Kind::Left, 1440},
        {Kind::Right, 2880, 0, '.'},
        {Kind::Decimal, 4320, ',', ' '},
        {Kind::Left, 5760, 0, 0, true},  // the layer's, for the gap
    };
    const formats::TableColumn columns[] = {
        {0, Kind::Left}, {1440, Kind::Left}, {2880, Kind::Right}, {4320, Kind::Decimal, ','}};
    const Json out = ParagraphsOf([&](formats::DocumentListener& p) {
        formats::ParagraphStyle style;
        style.lines = formats::ParagraphStyle::Lines::Kept;
        style.tabStops = stops;
        style.table = columns;
        style.page = 2;
        p.StartParagraph(style);
        p.StartRun(formats::RunStyle{.fontId = 1, .fontHeight = 20});
        p.Text("Tea");
        p.Tab({&stops[0], 1440, 432});
        p.Text("2");
        p.Tab({&stops[2], 4320, 1584});  // past the right stop: column 2 is empty
        p.Text("5,00");
        p.LineBreak();
        p.Text("Cake");
        p.PageBreak(3);
        p.Tab({&stops[0], 1440, 576});
        p.Text("1");
        p.EndRun();
        p.StartRun(formats::RunStyle{.fontId = 1, .fontHeight = 20, .bold = true});
        p.Tab({&stops[1], 2880, 1584});
        p.Text("x");
        p.Tab({&stops[3], 5760, 3024, 3});
        p.Text("y");
        p.EndRun();
        p.EndParagraph();
    });
    const Json expected = Json::parse(R"json([{
      "page": 2, "alignment": "left", "leftIndent": 0, "firstLineIndent": 0, "lineHeight": null,
      "lines": "kept",
      "tabStops": [{"kind": "left", "position": 1440},
                   {"kind": "right", "position": 2880, "leaderChar": "."},
                   {"kind": "decimal", "position": 4320, "alignChar": ","}],
      "table": {"columns": [{"kind": "left", "position": 0}, {"kind": "left", "position": 1440},
                            {"kind": "right", "position": 2880},
                            {"kind": "decimal", "position": 4320, "alignChar": ","}]},
      "runs": [{"page": 2, "font": 1, "size": 20, "text": "Tea\t2\t5,00\nCake", "tabs": [1, 3]},
               {"page": 3, "font": 1, "size": 20, "text": "\t1", "tabs": [1]},
               {"page": 3, "font": 1, "size": 20, "bold": true, "text": "\tx   y", "tabs": [2]}]
    }])json");
    EXPECT_EQ(out, expected);
}

// Each paragraph names its own lines, stops and table when paragraphs in a
// row change one of them at a time and change it back; a stop the layer
// added for a gap changes nothing written.
TEST(JsonParagraphs, EveryParagraphNamesItsOwnLinesStopsAndTable) {
    using Stops = std::vector<formats::TabStop>;
    using Columns = std::vector<formats::TableColumn>;
    struct Style {
        bool kept;
        Stops stops;
        Columns table;
    };
    const Stops one = {{Kind::Left, 1440}};
    const Columns two = {{0, Kind::Left}, {1440, Kind::Left}};
    const std::vector<Style> styles = {
        {false, {}, {}},
        {true, {}, {}},
        {false, {}, {}},
        {false, one, {}},
        {false, {{Kind::Right, 1440}}, {}},
        {false, {{Kind::Left, 1440, 0, '-'}}, {}},
        {false, {{Kind::Left, 1440}, {Kind::Left, 2880, 0, 0, true}}, {}},
        {false, one, {}},
        {false, one, two},
        {false, one, {{0, Kind::Left}, {1440, Kind::Right}}},
        {false, one, two},
        {false, one, two},
    };
    const Json out = ParagraphsOf([&](formats::DocumentListener& p) {
        for (const Style& s : styles) {
            formats::ParagraphStyle style;
            style.lines = s.kept ? formats::ParagraphStyle::Lines::Kept
                                 : formats::ParagraphStyle::Lines::Joined;
            style.tabStops = s.stops;
            style.table = s.table;
            p.StartParagraph(style);
            p.EndParagraph();
        }
    });
    const auto kind = [](Kind k) {
        return k == Kind::Left ? "left" : k == Kind::Right ? "right" : "other";
    };
    ASSERT_EQ(out.size(), styles.size());
    for (size_t i = 0; i < styles.size(); ++i) {
        const Style& s = styles[i];
        Json stops = Json::array();
        for (const formats::TabStop& stop : s.stops) {
            if (stop.fromBlanks) continue;
            Json made = {{"kind", kind(stop.kind)}, {"position", stop.position}};
            if (stop.leaderChar != 0) made["leaderChar"] = "-";
            stops.push_back(made);
        }
        EXPECT_EQ(out[i]["lines"], s.kept ? "kept" : "joined") << i;
        EXPECT_EQ(out[i]["tabStops"], stops) << i;
        if (s.table.empty()) {
            EXPECT_FALSE(out[i].contains("table")) << i;
            continue;
        }
        Json columns = Json::array();
        for (const formats::TableColumn& column : s.table)
            columns.push_back({{"kind", kind(column.kind)}, {"position", column.position}});
        EXPECT_EQ(out[i]["table"], Json({{"columns", columns}})) << i;
    }
}

struct TextCase {
    const char* name;
    std::vector<Call> calls;
};

class JsonText : public ::testing::TestWithParam<TextCase> {};

// The text member is the text format's output, byte for byte, whatever
// JSON has to escape in it.
TEST_P(JsonText, IsTheTextOutput) {
    const Script script = Calls(GetParam().calls);
    const std::string text = Output(Options(), script, formats::Format::Text);
    EXPECT_EQ(Parsed(Output(Options(), script))["text"].get<std::string>(), text);
}

std::vector<Call> Repeated(std::vector<Call> piece, size_t times) {
    std::vector<Call> calls;
    for (size_t i = 0; i < times; ++i) calls.insert(calls.end(), piece.begin(), piece.end());
    return calls;
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonText,
    ::testing::Values(
        TextCase{"QuotesAndBackslashes", {{'c', 0x7F}, {'c', 0xE0}, {'c', 0x7F}, {'b', 2}}},
        TextCase{"EscapedControls", {{'s', 1}, {'b', 1}, {'s', 4}, {'b', 1}, {'c', 0xC1}}},
        TextCase{"NonAsciiText",
                 {{'c', 0x4A}, {'c', 0xE1}, {'s', 6}, {'s', 7}, {'c', 0x9F}, {'b', 2}}},
        TextCase{"WhatWritesNothing", {{'c', 0x00}, {'c', 0x1C1}, {'s', 3}, {'s', 9}, {'b', 2}}},
        TextCase{"FinalNewlineAddedOnce", {{'c', 0xC1}, {'b', 1}, {'b', 2}}},
        // Thousands of three-byte characters and escapes cross many of the
        // pieces the writer escapes at a time.
        TextCase{"LongerThanManyPieces",
                 Repeated({{'c', 0xE1}, {'c', 0x7F}, {'c', 0xC1}, {'b', 1}}, 3000)}),
    [](const auto& param) { return std::string(param.param.name); });

// The characters the session's routine hands to PutCharQuickly first reach
// the text member later, from the layer's held text: every output byte is
// the same as when each goes through EmitChar, in every line-end mode and
// with --plain, over a seeded mix of words, escapes, blanks and hyphens
// before line ends, characters that write nothing, specials, breaks,
// attribute and font changes, and stretches of thousands of characters with
// no other call between them.
TEST(JsonOutput, CharactersTakenQuicklyGiveTheSameOutput) {
    // A quote, a backslash, letters, U+00A0, a hyphen, a space, a
    // two-byte letter, a byte that writes nothing and one past the code page.
    const uint32_t kChars[] = {0x7F, 0xE0, 0xC1, 0xC2, 0x81, 0x41, 0x60, 0x40, 0x51, 0x00, 0x1C1};
    std::vector<Call> calls;
    std::vector<std::pair<uint32_t, uint32_t>> properties;  // before calls[i], by index
    uint32_t seed = 12345;
    const auto next = [&seed](uint32_t below) {
        seed = seed * 1103515245u + 12345u;
        return (seed >> 16) % below;
    };
    for (int i = 0; i < 20000; ++i) {
        const bool longStretch = (i / 2000) % 3 == 2;  // no other call for a while
        const uint32_t pick = next(100);
        if (longStretch || pick < 75) {
            calls.push_back({'c', kChars[next(sizeof kChars / sizeof kChars[0])]});
        } else if (pick < 88) {
            calls.push_back({'s', 2});  // a line end
        } else if (pick < 95) {
            const uint32_t specials[] = {1, 3, 4, 6, 7, 8};
            calls.push_back({'s', specials[next(6)]});
        } else if (pick < 97) {
            calls.push_back({'b', 1});
        } else {
            calls.push_back({'p', next(4)});  // an attribute or font change, below
        }
    }
    const auto script = [&calls](bool quickly) {
        return [&calls, quickly](formats::DocumentWriter& w) {
            auto& json = dynamic_cast<formats::JsonWriter&>(w);
            for (const Call& call : calls) {
                switch (call.kind) {
                    case 'c':
                        if (!quickly || !json.PutCharQuickly(call.value)) w.EmitChar(call.value);
                        break;
                    case 's': w.EmitSpecial(call.value); break;
                    case 'b': w.EmitBreak(call.value, 0); break;
                    default:
                        if (call.value < 2) w.SetProperty(8, 2, call.value, 0);  // bold
                        if (call.value >= 2) w.SetFontId(call.value);
                        break;
                }
            }
            w.EmitBreak(2, 0);
        };
    };
    for (const formats::LineEnds mode : {formats::LineEnds::Join, formats::LineEnds::Space,
                                         formats::LineEnds::Newline, formats::LineEnds::Auto}) {
        for (const bool plain : {false, true}) {
            formats::WriterOptions options = Options();
            options.lineEnds = mode;
            options.plain = plain;
            const std::string expected = Output(options, script(false));
            const std::string quick = Output(options, script(true));
            EXPECT_EQ(quick, expected) << formats::LineEndsName(mode) << (plain ? " plain" : "");
            // The mix holds quotes.
            EXPECT_NE(expected.find("\\\""), std::string::npos);
            // The runs' texts keep their quotes and backslashes, escaped
            // however each reached the layer, or the line is no JSON.
            const Json parsed = Parsed(quick);
            std::string runs;
            for (const Json& paragraph : parsed["paragraphs"]) {
                for (const Json& run : paragraph["runs"]) runs += run["text"].get<std::string>();
            }
            EXPECT_NE(runs.find('"'), std::string::npos);
            EXPECT_NE(runs.find('\\'), std::string::npos);
        }
    }
}

struct CountCase {
    const char* name;
    std::vector<Call> calls;
    int paragraphs;
    int pages;
};

class JsonCounts : public ::testing::TestWithParam<CountCase> {};

TEST_P(JsonCounts, ParagraphsAndPages) {
    const Json stats = Parsed(Output(Options(), Calls(GetParam().calls)))["stats"];
    EXPECT_EQ(stats["paragraphs"], GetParam().paragraphs);
    EXPECT_EQ(stats["pages"], GetParam().pages);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, JsonCounts,
    ::testing::Values(
        CountCase{"NothingAtAll", {}, 0, 0}, CountCase{"OnlyTheDocumentEnd", {{'b', 2}}, 0, 0},
        CountCase{"UnterminatedParagraph", {{'c', 0xC1}, {'b', 2}}, 1, 1},
        CountCase{"TerminatedParagraph", {{'c', 0xC1}, {'b', 1}, {'b', 2}}, 1, 1},
        CountCase{"EmptyParagraphsCount", {{'b', 1}, {'b', 1}}, 2, 1},
        CountCase{"TextAfterTheLastBreak", {{'c', 0xC1}, {'b', 1}, {'c', 0xC2}}, 2, 1},
        CountCase{"ATabIsText", {{'s', 1}}, 1, 1},
        CountCase{"BytesThatWriteNothingAreNoText", {{'c', 0x25}, {'s', 3}, {'s', 8}}, 0, 0},
        CountCase{"PageEndInsideAParagraph", {{'c', 0xC1}, {'s', 4}, {'c', 0xC2}}, 1, 2},
        CountCase{"PageEndLastAddsNoPage", {{'c', 0xC1}, {'b', 1}, {'s', 4}, {'b', 2}}, 1, 1},
        CountCase{"BlankPages", {{'s', 4}, {'s', 4}}, 0, 2},
        CountCase{"ABreakAfterAPageEndStartsAPage", {{'c', 0xC1}, {'s', 4}, {'b', 1}}, 1, 2}),
    [](const auto& param) { return std::string(param.param.name); });

TEST(JsonOutput, FontsAreGroupedAndSorted) {
    const Json fonts = Parsed(Output(Options(), [](formats::DocumentWriter& w) {
        w.SetFontHeight(30);  // before any font id
        w.SetFontId(5);
        w.SetFontId(2);
        w.SetFontHeight(24);
        w.SetFontHeight(20);
        w.SetFontHeight(24);
        w.SetFontId(5);
        w.SetFontHeight(24);
        w.SetFontId(9);  // no height follows
        w.SetFontId(2);
        w.SetFontHeight(24);
    }))["fonts"];
    EXPECT_EQ(fonts, Json::parse(R"([{"id":null,"heights":[30]},{"id":2,"heights":[20,24]},
                                      {"id":5,"heights":[24]},{"id":9,"heights":[]}])"));
}

// Thousands of distinct pairs, new ones interleaved with repeats, come out
// as the set a plain map of sets collects.
TEST(JsonOutput, ManyFontsComeOutAsTheSetOfPairsSeen) {
    std::map<uint32_t, std::set<uint32_t>> seen;
    const Json fonts = Parsed(Output(Options(), [&seen](formats::DocumentWriter& w) {
        for (uint32_t i = 0; i < 5000; ++i) {
            const uint32_t id = (i * 7919) % 1500;
            const uint32_t height = 10 + (i * 31) % 40;
            w.SetFontId(id);
            w.SetFontHeight(height);
            w.SetFontId(0);
            w.SetFontHeight(24);
            seen[id].insert(height);
            seen[0].insert(24);
        }
    }))["fonts"];
    Json expected = Json::array();
    for (const auto& [id, heights] : seen) {
        expected.push_back({{"id", id}, {"heights", heights}});
    }
    EXPECT_EQ(fonts, expected);
}

TEST(JsonOutput, TabStopDefinitionsAreTheBracketedLists) {
    const auto stop = [](int32_t position) { return TabStopRecord{1, 0, 0x20, position}; };
    const Json out = Parsed(Output(Options(), [&](formats::DocumentWriter& w) {
        w.AddTabStop(stop(1));  // outside any list: counted, in no definition
        w.SetProperty(21, 0, 0, 0);
        w.AddTabStop(stop(2));
        w.AddTabStop(stop(3));
        w.SetProperty(23, 0, 0, 0);
        w.SetProperty(23, 0, 0, 0);  // an end without a start
        w.SetProperty(21, 0, 0, 0);  // an empty definition
        w.SetProperty(23, 0, 0, 0);
        w.SetProperty(21, 0, 0, 0);  // left open by the next start
        w.AddTabStop(stop(4));
        w.SetProperty(21, 0, 0, 0);  // left open by the document's end
        w.AddTabStop(stop(5));
    }));
    const auto record = [](int position) {
        return Json{{"kind", 1}, {"alignChar", 0}, {"leaderChar", 32}, {"position", position}};
    };
    const Json expected = {Json::array({record(2), record(3)}), Json::array(),
                           Json::array({record(4)}), Json::array({record(5)})};
    EXPECT_EQ(out["tabStops"], expected);
    EXPECT_EQ(out["stats"]["tabStops"], 5);
}

// Lists far larger than any buffer come back from the temporary file whole.
TEST(JsonOutput, LongSpooledListsAreCopiedOutWhole) {
    formats::WriterOptions options = Options();
    options.withEvents = true;
    const Json out = Parsed(Output(options, [](formats::DocumentWriter& w) {
        for (int i = 0; i < 3000; ++i) {
            w.SetProperty(21, 0, 0, 0);
            w.AddTabStop(TabStopRecord{1, 0, 0x20, i});
            w.SetProperty(23, 0, 0, 0);
            w.EmitChar(0xC1);
        }
    }));
    ASSERT_EQ(out["tabStops"].size(), 3000u);
    EXPECT_EQ(out["tabStops"][2999][0]["position"], 2999);
    // open, section, 4 calls each, read
    ASSERT_EQ(out["events"].size(), 2u + 4u * 3000u + 1u);
    EXPECT_EQ(out["events"][2 + 4 * 2999 + 3], Json::parse(R"({"call":"char","code":193})"));
    EXPECT_EQ(out["events"].back(), Json::parse(R"({"result":"read","value":-1})"));
}

// An output over a memory buffer that can be looked at while a writer
// still writes into it.
class MemoryOutput {
   public:
    MemoryOutput() : file_(open_memstream(&data_, &size_)) {}
    ~MemoryOutput() {
        std::fclose(file_);
        std::free(data_);
    }
    std::FILE* file() { return file_; }
    std::string bytes() {
        std::fflush(file_);
        return std::string(data_, size_);
    }

   private:
    char* data_ = nullptr;
    size_t size_ = 0;
    std::FILE* file_;
};

TEST(JsonOutput, NamesThatAreNotCleanUtf8StayValidJson) {
    formats::WriterOptions options = Options();
    options.name = "a\"b\\c\nd\xFF.fft";
    FileTypeInfo info{};
    info.typeId = 7;
    std::memset(info.typeName, 'N', sizeof info.typeName);  // no zero byte at all
    info.typeName[1] = '\x80';
    MemoryOutput memory;
    {
        formats::OutputStream out(memory.file());
        formats::JsonWriter writer(out, options);
        writer.Opened(0, info);
        writer.ReadDone(-1);
        writer.Finished();
        ASSERT_TRUE(out.Finish());
    }
    const Json out = Parsed(memory.bytes());
    EXPECT_EQ(out["path"], "a\"b\\c\nd\xEF\xBF\xBD.fft");
    EXPECT_EQ(out["type"]["id"], 7);
    EXPECT_EQ(out["type"]["name"], "N\xEF\xBF\xBD" + std::string(22, 'N'));
}

// The text of a long document reaches the output while it is read, not at
// its end: all but what the output stream buffers (32 KiB) is out before
// Finished.
TEST(JsonOutput, TextIsWrittenAsItArrives) {
    MemoryOutput memory;
    formats::OutputStream out(memory.file());
    formats::JsonWriter writer(out, Options());
    writer.Opened(0, FileTypeInfo{});
    for (int i = 0; i < 100000; ++i) writer.EmitChar(0xC1);
    EXPECT_GT(memory.bytes().size(), 100000u - (1u << 15));
    writer.ReadDone(-1);
    writer.Finished();
    ASSERT_TRUE(out.Finish());
    EXPECT_EQ(Parsed(memory.bytes())["text"], std::string(100000, 'A'));
}

// The text member of a document that script writes into a JsonWriter over
// memory, and how many bytes had reached the output when script returned
// (before the document's end).
std::pair<std::string, size_t> TextAndEarlyBytes(
    const formats::WriterOptions& options,
    const std::function<void(formats::JsonWriter&)>& script) {
    MemoryOutput memory;
    formats::OutputStream out(memory.file());
    formats::JsonWriter writer(out, options);
    writer.Opened(0, FileTypeInfo{});
    script(writer);
    const size_t early = memory.bytes().size();
    writer.EmitBreak(FFT_BREAK_DOCUMENT, 0);
    writer.ReadDone(-1);
    writer.Finished();
    EXPECT_TRUE(out.Finish());
    return {Parsed(memory.bytes())["text"], early};
}

// In space mode the blanks after a line end wait to show whether their
// line is empty, but no more than a paragraph's worth of them.
TEST(JsonOutput, BlanksAfterALineEndWaitNoMoreThanTheBound) {
    formats::WriterOptions options = Options();
    options.lineEnds = formats::LineEnds::Space;
    const size_t blanks = 2 * formats::TextBuilder::kMaxHeldBytes;
    const auto [text, early] = TextAndEarlyBytes(options, [&](formats::JsonWriter& writer) {
        writer.EmitChar(0xC1);
        writer.EmitSpecial(FFT_SPECIAL_LINE_END);
        for (size_t i = 0; i < blanks; ++i) writer.EmitChar(0x40);
        writer.EmitChar(0xC2);
    });
    EXPECT_GT(early, formats::TextBuilder::kMaxHeldBytes);
    EXPECT_TRUE(text == "A" + std::string(blanks, ' ') + "B\n");
}

// In auto mode a paragraph's text waits for the paragraph's end, but no
// more than the builder holds: the rest of a long one is written as it
// comes, and ends as it began, kept line by line.
TEST(JsonOutput, AutoModeHoldsNoMoreOfAParagraphThanItsBound) {
    formats::WriterOptions options = Options();
    options.lineEnds = formats::LineEnds::Auto;
    const size_t lines = 3 * formats::TextBuilder::kMaxHeldBytes / 4;
    const auto [text, early] = TextAndEarlyBytes(options, [&](formats::JsonWriter& writer) {
        // The characters as the session hands them, most through the quick
        // path: the text member takes them from the layer's held text.
        const auto put = [&writer](uint32_t ch) {
            if (!writer.PutCharQuickly(ch)) writer.EmitChar(ch);
        };
        for (size_t i = 0; i < lines; ++i) {
            put(0xC1);
            put(0xC2);
            put(0xC3);
            writer.EmitSpecial(FFT_SPECIAL_LINE_END);
        }
    });
    EXPECT_GT(early, 3 * lines - formats::TextBuilder::kMaxHeldBytes);
    std::string expected;
    for (size_t i = 0; i < lines; ++i) expected += "ABC\n";
    EXPECT_TRUE(text == expected);
}

}  // namespace
}  // namespace fft::formatstest
