/*
 * Cuts the last extension from a path's file name and looks up its lower-case form in a fixed
 * table, while the caller gets the extension as it was written.
 */
#include "convert/output_format.h"

#include <array>
#include <utility>

namespace fft::convert {

OutputNameFormat FormatOfOutputName(std::string_view path) {
    const size_t slash = path.rfind('/');
    // The folders go first, so that a dot in one makes no extension: "a.d/memo" leaves "memo",
    // which has none.
    const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    OutputNameFormat result;
    if (dot == std::string_view::npos || dot == 0) return result;
    // "memo.tar.DOCX" gives ".DOCX", folded below to ".docx"; "memo." gives just ".", which
    // matches no entry and leaves format unset.
    result.extension = std::string(name.substr(dot));
    std::string folded = result.extension;
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    static constexpr std::array<std::pair<std::string_view, formats::Format>, 10> kExtensions{{
        {".txt", formats::Format::Text},
        {".htm", formats::Format::Html},
        {".html", formats::Format::Html},
        {".json", formats::Format::Json},
        {".events", formats::Format::Events},
        {".md", formats::Format::Markdown},
        {".markdown", formats::Format::Markdown},
        {".docx", formats::Format::Docx},
        {".odt", formats::Format::Odt},
        {".pdf", formats::Format::Pdf},
    }};
    for (const auto& [extension, format] : kExtensions) {
        if (folded == extension) result.format = format;
    }
    return result;
}

}  // namespace fft::convert
