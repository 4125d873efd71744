// The markdown format: CommonMark, as a DocumentListener on the document
// layer. docs/markdown.md describes every mapping; in short:
//
//   paragraph     a paragraph block, blocks apart by a blank line; one with
//                 nothing to show (empty, or blanks only) writes nothing
//   page end      a thematic break (***) between the pages
//   bold          **...**      strike-through  ~~...~~
//   underline     <u>...</u>   superscript <sup>...</sup>, subscript <sub>...</sub>
//   line break    (LineEnds::Newline) a hard line break, backslash-newline
//   tab           a tab character
//
// Emphasis never starts or ends at a blank: blanks at the edges of a run
// move outside its markers, since CommonMark does not read `** a **` as
// bold. Where the characters around a marker would still keep CommonMark
// from reading it (`a**"b"**c`: punctuation inside, a letter outside), the
// pair is written as <strong>...</strong> or <del>...</del> instead.
//
// Text is escaped: ASCII punctuation that can make inline markup anywhere
// (\ ` * _ [ ] < > & ~) takes a backslash; at a line start so do # - + =
// and the . or ) after leading digits, which would start a heading, a list
// or a setext underline; blanks at a line start are left out, since
// CommonMark would drop them or read an indented code block.
//
// Code-like paragraphs. Under LineEnds::Newline a paragraph that holds a
// tab, or a line that starts with a blank, is a listing or a table as
// printed: it is written as a fenced code block, its lines and tabs exactly
// as they are (emphasis cannot be shown there and is left out).
//
// Attributes that Markdown has no syntax for (font, size, alignment,
// indents, line height, tab-stop positions) are left out. Syllable hyphens
// and symbols (specials 8 to 10) write nothing, as in the text format.
//
// Memory: a paragraph is held until it ends, since whether it is code-like
// and how its markers are written depend on all of it; one that grows past
// kMaxHeldBytes is written in pieces (its kind then fixed by what came so
// far, emphasis closed and opened again between the pieces, which end at
// a blank unless a word is longer than half of kMaxHeldBytes).
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/layer/document_listener.h"
#include "formats/layer/document_writer.h"
#include "formats/layer/line_ends.h"
#include "formats/output/output_stream.h"

namespace fft::formats {

class MarkdownWriter : public DocumentListener {
   public:
    static constexpr size_t kMaxHeldBytes = size_t{1} << 20;

    // out must outlive the writer; options are the layer's own, whose
    // LineEnds mode decides whether a paragraph can be code-like.
    MarkdownWriter(OutputStream& out, const WriterOptions& options)
        : out_(&out), lineEnds_(options.lineEnds) {}

    void EndDocument() override;
    void PageBreak(uint32_t number) override;
    void StartParagraph(const ParagraphStyle& style) override;
    void EndParagraph() override;
    void StartRun(const RunStyle& style) override;
    void Text(std::string_view utf8) override;
    void Tab(const TabTarget& target) override;
    void LineBreak() override;

   private:
    // One piece of held paragraph content. Text lies in text_ at
    // [offset, offset + length); a tab and a line break have none.
    struct Atom {
        enum class Kind : uint8_t { Text, Tab, LineBreak };
        Kind kind;
        uint8_t marks;  // the emphasis in force, a set of Mark bits
        uint32_t offset = 0;
        uint32_t length = 0;
    };

    // One piece of a rendered prose paragraph.
    struct Token {
        enum class Kind : uint8_t { Text, Blank, Open, Close };
        Kind kind;
        uint8_t mark = 0;   // Open, Close
        bool html = false;  // Open, Close: written in the HTML form
        size_t pair = 0;    // Open: the index of its Close, and the reverse
        size_t begin = 0;   // Text, Blank: the bytes in rendered_
        size_t end = 0;
    };

    void Held(Atom atom);
    // Writes the held atoms and forgets them; last says the paragraph ends.
    void Flush(bool last);
    bool CodeLike() const;
    void WriteCode(bool last);
    void WriteProse(bool last);
    void BlockStart();

    OutputStream* out_;
    LineEnds lineEnds_;

    bool anyBlock_ = false;     // a block was written: the next needs a blank line before it
    bool inParagraph_ = false;  // between StartParagraph and EndParagraph
    bool started_ = false;      // the paragraph's first piece was written (it overflowed)
    bool code_ = false;         // the started paragraph is a code block
    std::string fence_;         // its fence
    bool lineStart_ = true;     // prose: nothing written on the current line yet
    bool atLineStart_ = true;   // code: the next byte starts a line
    bool wroteText_ = false;    // prose: text of the paragraph was written

    uint8_t marks_ = 0;  // the emphasis of the open run
    std::vector<Atom> atoms_;
    std::string text_;
    // Prose rendering's buffers, kept for their capacity.
    std::string rendered_;
    std::vector<Token> tokens_;
    std::vector<size_t> open_;
    std::string out_text_;
};

}  // namespace fft::formats
