// Test tool: runs one document through the real module into the HTML
// writer and writes the page to a file, for the browser test.
//
//   html_render MODULE INPUT OUTPUT
#include <cstdio>
#include <string>

#include "codepage.h"
#include "host_file.h"
#include "html_writer.h"
#include "module.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fputs("usage: html_render MODULE INPUT OUTPUT\n", stderr);
        return 2;
    }
    std::string error;
    const auto module = fft::host::Module::Load(argv[1], error);
    const auto input = module ? fft::host::PosixHostFile::Open(argv[2], true, error) : nullptr;
    const auto codePage =
        input ? fft::host::CodePage::Load(fft::host::kDefaultCodePage, error) : std::nullopt;
    if (!codePage) {
        std::fprintf(stderr, "html_render: %s\n", error.c_str());
        return 1;
    }
    std::FILE* file = std::fopen(argv[3], "wb");
    if (file == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    bool ok = false;
    {
        fft::host::OutputStream out(file);
        fft::host::WriterOptions options;
        options.codePage = &*codePage;
        options.name = argv[2];
        fft::host::HtmlWriter writer(out, options);
        ok = fft::host::RunDocument(*module, input->file(), writer, error);
        if (!ok) std::fprintf(stderr, "html_render: %s\n", error.c_str());
        ok = out.Finish() && ok;
    }
    return std::fclose(file) == 0 && ok ? 0 : 1;
}
