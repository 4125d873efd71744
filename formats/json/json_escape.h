// JSON string content for the json format's text: the quote, the backslash
// and the control characters escaped (\b \f \n \r \t, else \u00XX with
// lowercase hex digits), every other byte as it is. The text is valid
// UTF-8 (a code page's characters, the writers' constants and the layer's
// text), so nothing else needs replacing.
//
// The scan is written once, here: ForEachJsonEscape splits text at the
// bytes to escape, and each user puts the pieces where its text goes (a
// string, or the json writer's pending text with its table of escapes).
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/encoding/text_scan.h"

namespace fft::formats {

// Hands text on in order: plain(run) for each run of bytes kept as they are
// (the first and the last may be empty), escape(byte) for each byte that is
// escaped. Answers whether any byte was.
template <class Plain, class Escape>
bool ForEachJsonEscape(std::string_view text, Plain&& plain, Escape&& escape) {
    const char* const end = text.data() + text.size();
    const char* from = text.data();  // the first byte not yet handed on
    const char* at = scan::FindJsonEscape(from, end);
    const bool any = at != end;
    for (; at != end; at = scan::FindJsonEscape(at + 1, end)) {
        plain(std::string_view(from, static_cast<size_t>(at - from)));
        escape(static_cast<unsigned char>(*at));
        from = at + 1;
    }
    plain(std::string_view(from, static_cast<size_t>(end - from)));
    return any;
}

// Appends the escape of one byte that ForEachJsonEscape stops at.
void AppendJsonEscape(std::string& out, unsigned char c);

// Appends text, escaped, to out.
inline void AppendJsonEscaped(std::string& out, std::string_view text) {
    ForEachJsonEscape(
        text, [&out](std::string_view run) { out.append(run); },
        [&out](unsigned char c) { AppendJsonEscape(out, c); });
}

}  // namespace fft::formats
