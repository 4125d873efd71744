// The json format's escaping of string content, shared by the text member
// and the paragraphs' runs.
#include "formats/json/json_escape.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace fft::formats {
namespace {

std::string Escaped(std::string_view text) {
    std::string out = "[";  // what is there already is kept
    AppendJsonEscaped(out, text);
    return out;
}

TEST(JsonEscape, EscapesTheQuoteTheBackslashAndControlsAndNothingElse) {
    struct Case {
        std::string_view text;
        std::string_view escaped;
    };
    const Case cases[] = {
        {"", "["},
        {"plain words", "[plain words"},
        {"say \"hi\"", "[say \\\"hi\\\""},
        {"C:\\dir", "[C:\\\\dir"},
        {"\b\f\n\r\t", "[\\b\\f\\n\\r\\t"},
        {std::string_view("\x00\x01\x1f", 3), "[\\u0000\\u0001\\u001f"},
        {"\x7f/", "[\x7f/"},  // DEL and the slash stay as they are
        // UTF-8 whose bytes lie above 0x80: no byte of it is escaped.
        {"\xC2\xA0\xE2\x80\x91\xC3\xA9\xE2\x80\x87", "[\xC2\xA0\xE2\x80\x91\xC3\xA9\xE2\x80\x87"},
        {"\xC3\xA9t\xC3\xA9 \xC3\xA0 \xE2\x80\x91 \xC2\xA0 \xC3\xA9t\xC3\xA9",
         "[\xC3\xA9t\xC3\xA9 \xC3\xA0 \xE2\x80\x91 \xC2\xA0 \xC3\xA9t\xC3\xA9"},
        // Bytes next to the ones searched for, in steps of sixteen and eight.
        {"!#[]^_ !#[]^_ 01!#[]^_ !#[]^_ 01", "[!#[]^_ !#[]^_ 01!#[]^_ !#[]^_ 01"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Escaped(c.text), c.escaped) << c.text;
    }
}

TEST(JsonEscape, FindsAnEscapeAtEveryPlaceOfAStep) {
    const std::string letters(40, 'a');  // two steps of sixteen bytes, one of eight
    for (const std::string_view special : {"\"", "\\", "\n", "\x01", "\x1f"}) {
        const std::string escape = Escaped(special).substr(1);
        for (size_t at = 0; at <= letters.size(); ++at) {
            SCOPED_TRACE(at);
            const std::string text =
                letters.substr(0, at) + std::string(special) + letters.substr(at);
            EXPECT_EQ(Escaped(text), "[" + letters.substr(0, at) + escape + letters.substr(at));
            // Two in a row, and at the end of the text.
            EXPECT_EQ(Escaped(letters.substr(0, at) + std::string(special) + std::string(special)),
                      "[" + letters.substr(0, at) + escape + escape);
        }
    }
}

}  // namespace
}  // namespace fft::formats
