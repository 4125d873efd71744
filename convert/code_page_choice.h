// The code page an input's text is decoded with, chosen once the input is
// recognised: the one the caller asked for; else the one the document
// names (host::Recognition::namedCodePage), when it can be loaded; else
// formats::kDefaultCodePage. A document naming one that cannot be loaded
// is still converted, with the default, and the choice carries the line
// that tells so.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "formats/encoding/codepage.h"
#include "host/fft_recogniser.h"

namespace fft::convert {

struct CodePageChoice {
    const formats::CodePage* page = nullptr;  // null: the code page asked for is unknown
    formats::CodePageSource source = formats::CodePageSource::Default;
    // Not empty when the document names a code page that cannot be loaded:
    // "'NAME' names code page N, which is not a known EBCDIC code page;
    // converted with code page 37".
    std::string warning;
};

// The choice for the input name (as messages name it) recognised so, with
// asked the caller's code page (unset: the document's own). When asked
// cannot be loaded, page is null and error holds the reason.
CodePageChoice ChooseCodePage(std::optional<uint32_t> asked, const host::Recognition& recognition,
                              std::string_view name, std::string& error);

}  // namespace fft::convert
