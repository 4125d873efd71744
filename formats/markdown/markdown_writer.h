// The markdown format: CommonMark, with GitHub's pipe tables, as a
// DocumentListener on the document layer. docs/markdown.md describes every
// mapping; in short:
//
//   paragraph     a paragraph block, blocks apart by a blank line; one with
//                 nothing to show (empty, or blanks only) writes nothing
//   page end      between paragraphs a thematic break (***); inside one the
//                 HTML comment <!-- page N --> between its words
//   bold          **...**      strike-through  ~~...~~
//   underline     <u>...</u>   superscript <sup>...</sup>, subscript <sub>...</sub>
//   line break    (a paragraph kept line by line) a hard line break,
//                 backslash-newline
//   tab           a tab character; an alignment gap its blanks
//
// Emphasis, escaping and the page comment inside a paragraph are the
// inline content's (markdown_inline.h).
//
// Code-like paragraphs. A paragraph kept line by line (ParagraphStyle::
// lines) that holds a tab of the document, or a line that starts with a
// blank, is a listing as printed: it is written as a fenced code block,
// its lines and blanks exactly as they are (emphasis cannot be shown there
// and is left out). A page end inside it closes the block, stands as a
// comment line of its own, and a block opens again for the lines after it.
//
// Tables. Paragraphs whose lines are rows on the same columns
// (ParagraphStyle::table), consecutive and two rows or more in all, are
// one pipe table: the first row is its header row, the columns align as
// their stops do, a cell holds the text between the tabs that reach its
// column and the next. A page end between rows is the comment at the
// start of the next row's first cell; a paragraph with nothing to show
// between rows does not end the table. A single row is a paragraph.
//
// Attributes that Markdown has no syntax for (font, size, alignment,
// indents, line height, tab-stop positions) are left out. Syllable hyphens
// and symbols (specials 8 to 10) write nothing, as in the text format.
//
// Memory: a paragraph is held until it ends, since whether it is code-like
// and how its markers are written depend on all of it; one that grows past
// kMaxHeldBytes is written in pieces (its kind then fixed by what came so
// far, emphasis closed and opened again between the pieces, which end at
// a blank unless a word is longer than half of kMaxHeldBytes). A table's
// rows are written as they end once two are known; a row that grows past
// kMaxHeldBytes ends the table, and the rest of its paragraph is an
// ordinary one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "formats/layer/document_listener.h"
#include "formats/markdown/markdown_inline.h"
#include "formats/output/output_stream.h"

namespace fft::formats {

class MarkdownWriter : public DocumentListener {
   public:
    static constexpr size_t kMaxHeldBytes = size_t{1} << 20;

    // out must outlive the writer.
    explicit MarkdownWriter(OutputStream& out) : out_(&out) {}

    void EndDocument() override;
    void PageBreak(uint32_t number) override;
    void StartParagraph(const ParagraphStyle& style) override;
    void EndParagraph() override;
    void StartRun(const RunStyle& style) override;
    void Text(std::string_view utf8) override;
    void Tab(const TabTarget& target) override;
    void LineBreak() override;

   private:
    using Atom = MarkdownAtom;

    void Held(Atom atom);
    // What is held grew past kMaxHeldBytes: written in a piece, or (a
    // table's row) the table ends.
    void Overflowed();
    // Writes the held atoms of an ordinary paragraph and forgets them;
    // last says the paragraph ends.
    void Flush(bool last);
    bool CodeLike() const;
    void WriteCode(bool last);
    void WriteProse(bool last);
    void BlockStart();
    void PageRule();
    // A page end between paragraphs: a rule, or the comment of the next
    // row when a table may go on.
    void PageBreakBetween(uint32_t number);
    void Emit(std::string_view bytes);

    // Tables: the row held in atoms_ ends (end: the page end that ends it,
    // or null).
    void RowEnd(const Atom* end);
    // The held atoms as a row's line.
    void AppendRow(std::string& line);
    void OpenTable();
    // The table (or the row held for one) ends: a row alone is written as
    // its paragraph, and page ends waiting for the next row as rules.
    void EndTable();

    OutputStream* out_;
    std::string* capture_ = nullptr;  // when set, Emit appends here

    bool anyBlock_ = false;     // a block was written: the next needs a blank line before it
    bool inParagraph_ = false;  // between StartParagraph and EndParagraph
    bool kept_ = false;         // its lines are kept as printed
    bool started_ = false;      // the paragraph's first piece was written (it overflowed)
    bool code_ = false;         // the started paragraph is a code block
    std::string fence_;         // its fence
    bool atLineStart_ = true;   // code: the next byte starts a line
    bool reopen_ = false;       // code: a page end closed the block; content opens it again
    MarkdownInline::Position position_;  // prose: where the written pieces left off

    uint8_t marks_ = 0;  // the emphasis of the open run
    std::vector<Atom> atoms_;
    std::string text_;
    MarkdownInline inline_;
    std::string out_text_;  // a piece's or a row's Markdown, kept for its capacity

    // The paragraph's columns when its lines are a table's rows, and the
    // columns of the table open or of the row held for one.
    std::vector<TableColumn> columns_;
    std::vector<TableColumn> tableColumns_;
    bool rows_ = false;       // the paragraph's atoms are rows
    bool tableOpen_ = false;  // the header row is written
    bool held_ = false;       // a first row waits for a second
    bool endsTable_ = false;  // the paragraph, no row of the table, ends it if it shows text
    std::string heldRow_;     // its line as the header row
    std::string heldBlock_;   // and as its paragraph, if no second comes
    std::vector<uint32_t> pendingPages_;            // page ends before the next row
    std::vector<std::pair<size_t, size_t>> cells_;  // AppendRow's cells, kept for their capacity
};

}  // namespace fft::formats
