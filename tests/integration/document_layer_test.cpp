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

#include "../host/document_recorder.h"
#include "document_writer.h"
#include "fftut.h"
#include "formats.h"
#include "formats/document_layer.h"
#include "helpers.h"
#include "host_file.h"
#include "module.h"

namespace fft::integration {
namespace {

namespace fs = std::filesystem;

// Option 113 on for the guard's lifetime unless the mode is join.
class LineEndOption {
   public:
    explicit LineEndOption(host::LineEnds mode) {
        const uint32_t on = 1;
        if (mode != host::LineEnds::Join) UTSetGlobalOption(FFT_OPTION_LINE_ENDS, &on, sizeof on);
    }
    ~LineEndOption() { UTSetGlobalOption(FFT_OPTION_LINE_ENDS, nullptr, 0); }
    LineEndOption(const LineEndOption&) = delete;
    LineEndOption& operator=(const LineEndOption&) = delete;
};

// The characters of text other than ASCII white space.
std::string Visible(const std::string& text) {
    std::string kept;
    for (const char c : text) {
        if (c != ' ' && c != '\t' && c != '\n' && c != '\f') kept += c;
    }
    return kept;
}

// The visible characters of the text lines a recorder printed.
std::string VisibleOfLines(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        if (line.starts_with("text \"")) text += line.substr(6, line.size() - 7);
    }
    return Visible(text);
}

class LayerOverDocuments : public ::testing::Test {
   protected:
    void SetUp() override {
        std::string error;
        module_ = host::Module::Load(kModulePath, error);
        ASSERT_NE(module_, nullptr) << error;
        page_ = host::CodePage::Load(37, error);
        ASSERT_TRUE(page_) << error;
    }

    host::WriterOptions Options(const fs::path& path, host::LineEnds mode, bool stop) {
        host::WriterOptions options;
        options.codePage = &*page_;
        options.name = path.string();
        options.fileSize = fs::file_size(path);
        options.lineEnds = mode;
        options.stopAtBreaks = stop;
        return options;
    }

    std::string TextFormat(const fs::path& path, const host::WriterOptions& options) {
        std::string error;
        auto file = host::PosixHostFile::Open(path.string(), true, error);
        EXPECT_NE(file, nullptr) << error;
        if (!file) return {};
        char* data = nullptr;
        size_t size = 0;
        std::FILE* memory = open_memstream(&data, &size);
        {
            host::OutputStream out(memory);
            const auto writer = host::MakeWriter(host::Format::Text, out, options);
            EXPECT_TRUE(host::RunDocument(*module_, file->file(), *writer, error)) << error;
            out.Finish();
        }
        std::fclose(memory);
        std::string text(data, size);
        std::free(data);
        return text;
    }

    std::unique_ptr<host::Module> module_;
    std::optional<host::CodePage> page_;
};

TEST_F(LayerOverDocuments, AreBalancedAndKeepEveryCharacter) {
    const fs::path source = FFT_SOURCE_DIR;
    std::vector<fs::path> documents = {kSamplePath};
    for (const auto& entry : fs::directory_iterator(source / "tests" / "corpus")) {
        if (entry.path().extension() == ".fft") documents.push_back(entry.path());
    }
    ASSERT_GT(documents.size(), 20u);
    for (const host::LineEnds mode :
         {host::LineEnds::Join, host::LineEnds::Space, host::LineEnds::Newline}) {
        const LineEndOption option(mode);
        for (const bool stop : {false, true}) {
            for (const fs::path& path : documents) {
                SCOPED_TRACE(path.filename().string() + " " +
                             std::string(host::LineEndsName(mode)) + (stop ? " stopped" : ""));
                const host::WriterOptions options = Options(path, mode, stop);
                hosttest::DocumentRecorder recorder;
                formats::DocumentLayer layer(recorder, options);
                std::string error;
                auto file = host::PosixHostFile::Open(path.string(), true, error);
                ASSERT_NE(file, nullptr) << error;
                ASSERT_TRUE(host::RunDocument(*module_, file->file(), layer, error)) << error;
                EXPECT_TRUE(recorder.Balanced()) << ::testing::PrintToString(recorder.faults);
                EXPECT_EQ(VisibleOfLines(recorder.lines), Visible(TextFormat(path, options)));
            }
        }
    }
}

}  // namespace
}  // namespace fft::integration
