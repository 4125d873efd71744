// JSON string content for the json format's text: the quote, the backslash
// and the control characters escaped (\b \f \n \r \t, else \u00XX with
// lowercase hex digits), every other byte as it is. The text is valid
// UTF-8 (a code page's characters, the writers' constants and the layer's
// text), so nothing else needs replacing.
#pragma once

#include <string>
#include <string_view>

namespace fft::formats {

// Appends text, escaped, to out.
void AppendJsonEscaped(std::string& out, std::string_view text);

}  // namespace fft::formats
