// The format that the name of an output file asks for by its extension,
// as a converter's user expects from other converters: "-o memo.docx"
// writes DOCX, "-o memo.htm" HTML.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "formats/formats.h"

namespace fft::convert {

struct OutputNameFormat {
    // The last extension of the file name, with its dot (".docx"); empty
    // when the name has none (a dot that only starts the name, ".profile",
    // makes no extension).
    std::string extension;
    // The format it names, ASCII case ignored: ".txt", ".htm", ".html",
    // ".json", ".events", ".md", ".markdown", ".docx", ".odt", ".pdf". None for
    // another extension, or none.
    std::optional<formats::Format> format;
};

OutputNameFormat FormatOfOutputName(std::string_view path);

}  // namespace fft::convert
