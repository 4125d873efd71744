// The json format over the real module: the bundled sample, read whole and
// stopped at every break, checked against the text and events formats of
// the same run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "events/event_format.h"
#include "formats/formats.h"
#include "formats/layer/document_writer.h"
#include "helpers.h"
#include "host/host_file.h"
#include "host/module.h"

namespace fft::integration {
namespace {

using Json = nlohmann::ordered_json;

// The sample through the module into a writer of format.
std::string Convert(const host::Module& module, formats::Format format, bool stopAtBreaks) {
    std::string error;
    const std::optional<formats::CodePage> page = formats::CodePage::Load(37, error);
    EXPECT_TRUE(page) << error;
    auto file = host::PosixHostFile::Open(kSamplePath, true, error);
    EXPECT_NE(file, nullptr) << error;
    // The expectations above only record a failure, because the fatal ASSERT forms need a void
    // function. This return keeps a missing page or file from being dereferenced below.
    if (!page || !file) return {};
    formats::WriterOptions options;
    // A pointer into page, which therefore has to outlive the writer.
    options.codePage = &*page;
    options.name = "sample.fft";
    options.fileSize = ReadFile(kSamplePath).size();
    options.withEvents = true;

    char* data = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&data, &size);
    {
        // The inner block destroys the writer first, then out, both while memory is still open.
        formats::OutputStream out(memory);
        const auto writer = formats::MakeWriter(format, out, options);
        EXPECT_TRUE(
            host::RunDocument(module, file->file(), *writer, {.stopAtBreaks = stopAtBreaks}, error))
            << error;
        EXPECT_TRUE(out.Finish());
    }
    // open_memstream guarantees data and size only after a flush or close, so the copy is made
    // after this. The buffer is then the caller's to free.
    std::fclose(memory);
    std::string bytes(data, size);
    std::free(data);
    return bytes;
}

// U and S read a number as unsigned or signed; a value that is not a number throws.
uint32_t U(const Json& value) { return value.get<uint32_t>(); }
int32_t S(const Json& value) { return value.get<int32_t>(); }

// A json event as the events format writes it; type is the json type member.
std::string EventLine(const Json& e, const Json& type) {
    // Indexing a const Json by a missing key is undefined, so the kind of event is settled with
    // contains before any member is read.
    if (e.contains("result")) {
        const std::string result = e["result"];
        if (result == "open") {
            // The event itself gives only the result value; the file type comes from the
            // document's type member.
            FileTypeInfo info{};
            info.typeId = U(type["id"]);
            info.charSet = U(type["charSet"]);
            const std::string name = type["name"];
            // info starts zeroed, so a shorter name is padded with zeros; a longer one is cut to
            // the field.
            std::memcpy(info.typeName, name.data(), std::min(name.size(), sizeof info.typeName));
            return events::OpenResult(S(e["value"]), info);
        }
        return result == "section" ? events::SectionResult(S(e["value"]))
                                   : events::ReadResult(S(e["value"]));
    }
    const std::string call = e["call"];
    if (call == "char") return events::Char(U(e["code"]));
    if (call == "special") return events::Special(U(e["code"]));
    if (call == "fontheight") return events::FontHeight(U(e["height"]));
    if (call == "tabstop") {
        return events::TabStop(
            TabStopRecord{S(e["kind"]), S(e["alignChar"]), S(e["leaderChar"]), S(e["position"])});
    }
    if (call == "break") return events::Break(U(e["kind"]), U(e["zero"]), S(e["answer"]));
    if (call == "section") return events::Section(U(e["a"]), U(e["b"]), U(e["c"]));
    if (call == "failure") return events::Failure(U(e["code"]));
    if (call == "fontid") return events::FontId(U(e["id"]));
    if (call == "lineheight") {
        return events::LineHeight(U(e["three"]), S(e["height"]), U(e["zero1"]), U(e["zero2"]));
    }
    if (call == "charset") return events::CharSet(U(e["charSet"]));
    if (call == "property") {
        // x, y and z are signed in json but words in the event: -1 goes in as 0xFFFFFFFF.
        return events::Property(U(e["code"]), static_cast<uint32_t>(S(e["x"])),
                                static_cast<uint32_t>(S(e["y"])), static_cast<uint32_t>(S(e["z"])));
    }
    // A call not handled above yields a line that shows the event in the failed comparison.
    return "unknown event " + e.dump();
}

// The parameter is stopAtBreaks. A fatal failure in SetUp skips the test body, so the body can
// dereference module_.
class JsonSample : public ::testing::TestWithParam<bool> {
   protected:
    void SetUp() override {
        std::string error;
        module_ = host::Module::Load(kModulePath, error);
        ASSERT_NE(module_, nullptr) << error;
    }
    std::unique_ptr<host::Module> module_;
};

TEST_P(JsonSample, AgreesWithTheTextAndEventsOfTheSameRun) {
    const bool stopAtBreaks = GetParam();
    const std::string out = Convert(*module_, formats::Format::Json, stopAtBreaks);
    // The first newline is also the last byte: the whole document is one line.
    ASSERT_EQ(out.find('\n'), out.size() - 1);
    const Json json = Json::parse(out);

    // Each format is a conversion of its own over the same module, with the same stopAtBreaks.
    EXPECT_EQ(json["text"], Convert(*module_, formats::Format::Text, stopAtBreaks));

    std::vector<std::string> lines =
        Lines(Convert(*module_, formats::Format::Events, stopAtBreaks));
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());  // the user words, which json leaves out
    std::vector<std::string> fromJson;
    for (const Json& event : json["events"]) fromJson.push_back(EventLine(event, json["type"]));
    EXPECT_EQ(fromJson, lines);

    // Counts lines that begin with prefix; rfind from position 0 can match only there.
    const auto count = [&](const char* prefix) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.rfind(prefix, 0) == 0; });
    };
    const Json& stats = json["stats"];
    EXPECT_EQ(stats["bytes"], ReadFile(kSamplePath).size());
    EXPECT_EQ(stats["reads"], count("read -> "));
    EXPECT_EQ(stats["characters"], count("char 0x"));
    // Single stops are counted here, whole definitions in json["tabStops"]: one definition of
    // three stops gives 3 here and 1 there.
    EXPECT_EQ(stats["tabStops"], count("tabstop "));
    EXPECT_EQ(stats["failures"], 0);
    // Eleven paragraphs; one page end with text after it.
    EXPECT_EQ(stats["paragraphs"], 11);
    EXPECT_EQ(stats["pages"], 2);
    // ordered_json compares members in order, so id has to come before heights.
    EXPECT_EQ(json["fonts"], Json::parse(R"([{"id":0,"heights":[24]},{"id":1,"heights":[20]}])"));
    // The definition at the start, announced again after every stop.
    EXPECT_EQ(json["tabStops"].size(),
              stopAtBreaks ? static_cast<size_t>(count("read -> 0")) + 1 : 1u);
    EXPECT_EQ(json["tabStops"][0].size(), 3u);
}

// The generated names tell the two runs apart in the test's name.
INSTANTIATE_TEST_SUITE_P(Reads, JsonSample, ::testing::Values(false, true),
                         [](const auto& param) { return param.param ? "StopAtBreaks" : "Whole"; });

}  // namespace
}  // namespace fft::integration
