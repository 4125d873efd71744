// The document layer over the real module: every corpus document and the
// sample, in each --line-ends mode, read whole and stopped at every break,
// come out balanced, and with every character the text format shows.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "../formats/document_recorder.h"
#include "fftut.h"
#include "formats/formats.h"
#include "formats/layer/document_layer.h"
#include "formats/layer/document_writer.h"
#include "helpers.h"
#include "host/host_file.h"
#include "host/module.h"

namespace fft::integration {
namespace {

namespace fs = std::filesystem;

// Option 113 on for the guard's lifetime unless the mode is join.
class LineEndOption {
   public:
    explicit LineEndOption(formats::LineEnds mode) {
        const uint32_t on = 1;
        // Join leaves the option untouched, so it relies on no earlier setting still being in
        // force.
        if (mode != formats::LineEnds::Join)
            UTSetGlobalOption(FFT_OPTION_LINE_ENDS, &on, sizeof on);
    }
    // Runs for every mode, so the next guard starts with the option cleared, even after a join
    // pass that set nothing.
    ~LineEndOption() { UTSetGlobalOption(FFT_OPTION_LINE_ENDS, nullptr, 0); }
    // A destroyed copy would clear the option while the original guard was still in scope.
    LineEndOption(const LineEndOption&) = delete;
    LineEndOption& operator=(const LineEndOption&) = delete;
};

// The characters of text other than ASCII white space.
std::string Visible(const std::string& text) {
    std::string kept;
    for (const char c : text) {
        // Line breaks and padding may differ between the two outputs, so only the remaining
        // characters are compared. Bytes outside ASCII are kept.
        if (c != ' ' && c != '\t' && c != '\n' && c != '\f') kept += c;
    }
    return kept;
}

// The visible characters of the text lines a recorder printed.
std::string VisibleOfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        // The prefix up to the opening quote is 6 characters and the closing quote is 1 more,
        // hence 7. For text "ab", 9 characters long, this takes 2 characters from index 6: ab.
        if (line.starts_with("text \"")) text += line.substr(6, line.size() - 7);
    }
    return Visible(text);
}

class LayerOverDocuments : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string error;
        module_ = host::Module::Load(kModulePath, error);
        // A fatal failure here keeps the test body from running, so the helpers can dereference
        // module_ and page_ unchecked.
        ASSERT_NE(module_, nullptr) << error;
        page_ = formats::CodePage::Load(37, error);
        ASSERT_TRUE(page_) << error;
    }

    formats::WriterOptions Options(const fs::path& path, formats::LineEnds mode) {
        formats::WriterOptions options;
        // Points into the fixture's own page_, so the options must not be used after the fixture
        // is gone.
        options.codePage = &*page_;
        options.name = path.string();
        options.fileSize = fs::file_size(path);
        options.lineEnds = mode;
        return options;
    }

    std::string TextFormat(const fs::path& path, const formats::WriterOptions& options,
                           const host::RunOptions& run) {
        std::string error;
        auto file = host::PosixHostFile::Open(path.string(), true, error);
        // The ASSERT macros need a function returning void, so this records the failure and the
        // next line leaves with an empty text.
        EXPECT_NE(file, nullptr) << error;
        if (!file) return {};
        char* data = nullptr;
        size_t size = 0;
        std::FILE* memory = open_memstream(&data, &size);
        {
            // The inner scope destroys the writer, then the stream, while the FILE they write to
            // is still open.
            formats::OutputStream out(memory);
            const auto writer = formats::MakeWriter(formats::Format::Text, out, options);
            EXPECT_TRUE(host::RunDocument(*module_, file->file(), *writer, run, error)) << error;
            out.Finish();
        }
        // open_memstream guarantees data and size only after a flush or close, so the text is
        // copied after this. The buffer then belongs to the caller, who must free it.
        std::fclose(memory);
        std::string text(data, size);
        std::free(data);
        return text;
    }

    std::unique_ptr<host::Module> module_;
    std::optional<formats::CodePage> page_;
};

TEST_F(LayerOverDocuments, AreBalancedAndKeepEveryCharacter) {
    const fs::path source = FFT_SOURCE_DIR;
    std::vector<fs::path> documents = {kSamplePath};
    for (const auto& entry : fs::directory_iterator(source / "tests" / "corpus")) {
        if (entry.path().extension() == ".fft") documents.push_back(entry.path());
    }
    // Keeps a missing or nearly empty corpus from passing unnoticed: with the sample counted, at
    // least 20 corpus files are needed.
    ASSERT_GT(documents.size(), 20u);
    for (const formats::LineEnds mode :
         {formats::LineEnds::Join, formats::LineEnds::Space, formats::LineEnds::Newline}) {
        // Lives for one pass of the mode loop, so the option covers both the layer's run and the
        // text writer's run.
        const LineEndOption option(mode);
        for (const bool stop : {false, true}) {
            for (const fs::path& path : documents) {
                SCOPED_TRACE(path.filename().string() + " " +
                             std::string(formats::LineEndsName(mode)) + (stop ? " stopped" : ""));
                const formats::WriterOptions options = Options(path, mode);
                const host::RunOptions run{.stopAtBreaks = stop};
                // Declared before the layer that refers to it, so it is destroyed after it. Both
                // are new for each document, so no state carries over.
                formatstest::DocumentRecorder recorder;
                formats::DocumentLayer layer(recorder, options);
                std::string error;
                auto file = host::PosixHostFile::Open(path.string(), true, error);
                ASSERT_NE(file, nullptr) << error;
                ASSERT_TRUE(host::RunDocument(*module_, file->file(), layer, run, error)) << error;
                EXPECT_TRUE(recorder.Balanced()) << ::testing::PrintToString(recorder.faults);
                // TextFormat opens the document again and runs the module a second time with the
                // same options and stops, so only the receiver of the events differs.
                EXPECT_EQ(VisibleOfLines(recorder.lines), Visible(TextFormat(path, options, run)));
            }
        }
    }
}

}  // namespace
}  // namespace fft::integration
