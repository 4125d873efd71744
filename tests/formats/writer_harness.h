// Runs an output format over a scripted list of routine calls, without the
// module, and returns the bytes it wrote.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>

#include "formats/formats.h"
#include "formats/layer/document_writer.h"

namespace fft::formatstest {

// Writes what the writer produces into a memory buffer. script makes the
// calls; Opened (info with type 120, DocumentCharSet and the type name),
// Sectioned(0) come before it, ReadDone(-1) and Finished after it. Started
// is not called: it needs a live session, and only the events format uses
// it.
inline std::string RunWriter(formats::Format format, const formats::WriterOptions& options,
                             const std::function<void(formats::DocumentWriter&)>& script,
                             const host::RunOptions& run = {}) {
    char* data = nullptr;
    size_t size = 0;
    std::FILE* memory = open_memstream(&data, &size);
    {
        formats::OutputStream out(memory);
        const auto writer = formats::MakeWriter(format, out, options);
        writer->AnswerBreaks(run);  // as RunDocument does
        FileTypeInfo info{};
        info.typeId = 120;
        info.charSet = FFT_DOCUMENT_CHARSET;
        static const char kName[] = "IBM DCA/Final Form Text";
        std::memcpy(info.typeName, kName, sizeof kName);
        writer->Opened(0, info);
        writer->Sectioned(0);
        script(*writer);
        writer->ReadDone(-1);
        writer->Finished();
        out.Finish();
    }
    std::fclose(memory);
    std::string result(data, size);
    std::free(data);
    return result;
}

}  // namespace fft::formatstest
