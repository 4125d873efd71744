// The markdown format's inline content: a run of held paragraph pieces
// (text with its emphasis, tabs, line breaks, page ends) written as
// CommonMark inline text, for the paragraph blocks and the table cells of
// the markdown writer (markdown_writer.h).
//
// Emphasis never starts or ends at a blank: blanks at the edges of a run
// move outside its markers, since CommonMark does not read `** a **` as
// bold. Where the characters around a marker would still keep CommonMark
// from reading it (`a**"b"**c`: punctuation inside, a letter outside), the
// pair is written as <strong>...</strong> or <del>...</del> instead.
//
// Text is escaped: ASCII punctuation that can make inline markup anywhere
// (\ ` * _ [ ] < > & ~ |) takes a backslash; at a line start so do # - + =
// and the . or ) after leading digits, which would start a heading, a list
// or a setext underline; blanks at a line start are left out, since
// CommonMark would drop them or read an indented code block.
//
// A page end inside the content is the HTML comment `<!-- page N -->`
// with a blank on each side, between words; never at a line start, where
// CommonMark would read it as the start of an HTML block.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "formats/layer/document_listener.h"

namespace fft::formats {

// The emphasis a run can carry, as bits; markers open in this order.
enum MarkdownMark : uint8_t {
    kMarkBold = 1,
    kMarkStrike = 2,
    kMarkUnderline = 4,
    kMarkSuperscript = 8,
    kMarkSubscript = 16,
};
uint8_t MarkdownMarksOf(const RunStyle& style);

// One piece of held content. Text lies in the holder's text at
// [offset, offset + length).
struct MarkdownAtom {
    enum class Kind : uint8_t { Text, Tab, LineBreak, Page };
    Kind kind;
    uint8_t marks;  // the emphasis in force, a set of MarkdownMark bits
    // Text: where it lies. Tab: offset is the table column it starts (0
    // when it starts none), length the blanks of an alignment gap (0: a tab
    // of the document). Page: offset is the page number.
    uint32_t offset = 0;
    uint32_t length = 0;
};

// Unicode whitespace as CommonMark counts it (the Zs spaces among them).
// Asked of every character written, so inline.
inline bool IsMarkdownBlank(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}
// The code point starting at text[i], and its length in bytes. The layer
// hands valid UTF-8; a stray byte counts as one character.
char32_t DecodeUtf8At(std::string_view text, size_t i, size_t& length);
// Whether the text holds a character that is not a blank.
bool ShowsText(std::string_view text);

// Appends `<!-- page N -->`.
void AppendPageComment(std::string& out, uint32_t page);

// Writes held content as inline CommonMark. Its buffers are kept from one
// call to the next for their capacity.
class MarkdownInline {
   public:
    // Where the content written so far leaves off, carried from one piece
    // of a paragraph to the next.
    struct Position {
        bool lineStart = true;   // nothing written on the current line yet
        bool wroteText = false;  // text was written
        // A table's cell, whose content is inline only: no text there could
        // start a block, so a line start takes no backslash.
        bool inCell = false;
    };

    // Appends atoms (their text in text) to out. last says the content
    // ends here: its trailing blanks are dropped. A tab is a tab
    // character, an alignment gap its blanks, a line break a hard line
    // break (none before the first text); pageEndsLine says a page end
    // ends the line too (the lines are kept as printed).
    void Write(std::span<const MarkdownAtom> atoms, std::string_view text, bool last,
               bool pageEndsLine, Position& at, std::string& out);

   private:
    struct Token {
        enum class Kind : uint8_t { Text, Blank, Open, Close };
        Kind kind;
        uint8_t mark = 0;   // Open, Close
        bool html = false;  // Open, Close: written in the HTML form
        size_t pair = 0;    // Open: the index of its Close, and the reverse
        size_t begin = 0;   // Text, Blank: the bytes in rendered_
        size_t end = 0;
    };

    std::string rendered_;
    std::vector<Token> tokens_;
    std::vector<size_t> open_;
    std::vector<uint32_t> deferred_;
};

}  // namespace fft::formats
