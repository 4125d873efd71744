/*
 * Tries the caller's page, the document's and the default in that order, loading each through
 * LoadedCodePage, and returns at the first that settles the choice.
 */
#include "convert/code_page_choice.h"

#include "convert/loaded.h"

namespace fft::convert {

CodePageChoice ChooseCodePage(std::optional<uint32_t> asked, const host::Recognition& recognition,
                              std::string_view name, std::string& error) {
    CodePageChoice choice;
    if (asked) {
        choice.source = formats::CodePageSource::Option;
        choice.page = LoadedCodePage(*asked, error);
        return choice;
    }
    if (recognition.namedCodePage) {
        const uint32_t named = *recognition.namedCodePage;
        // Kept apart from error, since a document's page that fails to load only leads to a
        // warning and the default.
        std::string reason;
        choice.page = LoadedCodePage(named, reason);
        if (choice.page != nullptr) {
            // Set only once the page has loaded, so a fallback keeps the source Default.
            choice.source = formats::CodePageSource::Document;
            return choice;
        }
        choice.warning = "'" + std::string(name) + "' names code page " + std::to_string(named) +
                         ", which is not a known EBCDIC code page; converted with code page " +
                         std::to_string(formats::kDefaultCodePage);
    }
    choice.page = LoadedCodePage(formats::kDefaultCodePage, error);
    return choice;
}

}  // namespace fft::convert
