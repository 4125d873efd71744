// The structure of one document, as the document layer hands it to the
// structured formats (html, json's paragraphs, markdown, docx, odt).
//
// The layer turns the module's calls into balanced structure:
//
//   StartDocument
//     StartParagraph(style)
//       StartRun(style)  Text | Tab | SoftHyphen | Symbol | LineBreak ...  EndRun
//       StartRun(style)  ...  PageBreak(2)  ...                            EndRun
//     EndParagraph
//     PageBreak(3)
//     StartParagraph(style) ... EndParagraph
//     ...
//   EndDocument
//
// Every Start has its End, in order, also when a read stopped at a
// paragraph break and at the end of the document (whatever is open then).
// Runs never span paragraphs: a run whose style is still in force after a
// paragraph end is started again in the next paragraph. Inside a run,
// consecutive Text calls may arrive in any splitting; a writer must not
// assume one call per word or per line. An empty document is
// StartDocument, EndDocument.
//
// Pages are not containers: a page end is an item where it falls, like a
// line end. Page 1 begins with the document; PageBreak(n) says that page n
// begins here. Between paragraphs it is a page end after the paragraph
// before (several in a row: empty pages); the document never ends with
// one. Inside a paragraph (the page ended in the middle of it) it comes
// inside a run, never before the paragraph's first content nor after its
// last, and always between words: a word that a syllable hyphen split
// across the page end arrives whole before it. It also ends the printed
// line: in a paragraph kept line by line no LineBreak comes with it, and
// in a joined one the space that separates the words on either side, when
// one is due, comes before it.
//
// A writer never sees the module's raw codes: the layer decodes text bytes
// with the code page (and applies WriterOptions::plain), turns special
// characters into the calls below, maps attributes to RunStyle and
// properties to ParagraphStyle, and resolves soft line ends (special 2)
// according to the LineEnds mode and, in auto mode, to what it decides for
// each paragraph (ParagraphStyle::lines): a paragraph joined hands the
// separating space, when one is due, as Text(" "); one kept line by line
// calls LineBreak; in join mode a line end calls nothing.
//
// Every pointer and view handed to a call is valid only during that call.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace fft::formats {

// A tab stop in force in a paragraph. The module's TabStopRecord kinds are
// 1 left, 2 right, 3 centre and 4 aligned on a character (alignChar: '.',
// ',' or ':'; a decimal stop).
struct TabStop {
    enum class Kind : uint8_t { Left, Right, Centre, Decimal };
    Kind kind = Kind::Left;
    int32_t position = 0;     // twips from the left margin
    char32_t alignChar = 0;   // Decimal only: the character aligned on
    char32_t leaderChar = 0;  // 0 or ' ': no leader; else the fill character
    // A left stop the layer added for an alignment gap (TabTarget::blanks),
    // not one of the document's.
    bool fromBlanks = false;
};

// A column of a paragraph whose lines are rows of a table: the first
// column starts at the paragraph's first-line indent (kind Left), each
// other at one of the paragraph's tab stops, aligned as that stop aligns.
struct TableColumn {
    int32_t position = 0;  // twips from the left margin
    TabStop::Kind kind = TabStop::Kind::Left;
    char32_t alignChar = 0;  // Decimal only
    bool operator==(const TableColumn&) const = default;
};

struct ParagraphStyle {
    enum class Alignment : uint8_t { Left, Justified };
    Alignment alignment = Alignment::Left;
    int32_t leftIndent = 0;             // twips from the left margin, every line but the first
    int32_t firstLineIndent = 0;        // twips from the left margin, the first line
    std::optional<int32_t> lineHeight;  // twips, as the document set it
    // In force, in the order the document gave them, then the stops the
    // layer added for alignment gaps (fromBlanks).
    std::span<const TabStop> tabStops;
    // How its line ends arrive: Joined, as spaces (or nothing in join
    // mode); Kept, each as a LineBreak, the lines as they were printed.
    enum class Lines : uint8_t { Joined, Kept };
    Lines lines = Lines::Joined;
    // Not empty when every line of the paragraph is a row of columns on the
    // same tab stops (at least two columns, each tab after text landing on
    // a stop of the document): the columns, left to right. A row's cell k
    // is the text after the tab whose stop is column k's (cell 0: before
    // the first tab); consecutive paragraphs with equal columns make one
    // table.
    std::span<const TableColumn> table;
    uint32_t page = 1;  // the page it starts on
};

struct RunStyle {
    std::optional<uint32_t> fontId;      // the document's font identifier
    std::optional<uint32_t> fontHeight;  // half points (24 is 12 pt)
    bool bold = false;                   // attribute 2
    bool underline = false;              // attribute 4
    bool strike = false;                 // attribute 12
    bool superscript = false;            // attribute 11
    bool subscript = false;              // attribute 10
    bool operator==(const RunStyle&) const = default;
};

// What a tab reaches: the stop it lands on, or (stop empty) the next
// multiple of 5 columns when no stop lies ahead. from is where the tab
// starts, so a writer that fills the gap itself need not count columns: the
// line's indent column plus one column per character shown before it (in
// columns of 144 twips the tab goes from from / 144 to position / 144).
struct TabTarget {
    const TabStop* stop = nullptr;  // one of the paragraph's tabStops, or null
    int32_t position = 0;           // twips from the left margin
    int32_t from = 0;               // twips from the left margin: where the tab starts
    // 0: a tab of the document. Otherwise an alignment gap: this many
    // blanks of a paragraph kept line by line, which the layer hands as a
    // tab to the column they reach (stop is the fromBlanks stop there), so
    // that the text after them stands where the module counts it. A writer
    // that keeps text rather than positions may write the blanks instead.
    uint32_t blanks = 0;
};

struct DocumentInfo {
    std::string_view name;  // the input as the user named it ("-": standard input)
    uint64_t fileSize = 0;
};

class DocumentListener {
   public:
    virtual ~DocumentListener() = default;

    virtual void StartDocument(const DocumentInfo& /*info*/) {}
    virtual void EndDocument() {}
    // Page number begins here (2, 3, ...): see above.
    virtual void PageBreak(uint32_t /*number*/) {}
    virtual void StartParagraph(const ParagraphStyle& /*style*/) {}
    virtual void EndParagraph() {}
    virtual void StartRun(const RunStyle& /*style*/) {}
    virtual void EndRun() {}

    // UTF-8 text, never empty. The required space (special 6) arrives as
    // U+00A0 (a space under WriterOptions::plain) and the hyphen of the
    // text (special 7, EBCDIC's hyphen and minus) as "-".
    virtual void Text(std::string_view /*utf8*/) {}
    virtual void Tab(const TabTarget& /*target*/) {}
    // The syllable hyphen (special 3): shown only where the line breaks.
    virtual void SoftHyphen() {}
    // Specials 8, 9 and 10: symbols the document names but does not spell.
    virtual void Symbol(uint32_t /*code*/) {}
    // A line end of a paragraph kept line by line.
    virtual void LineBreak() {}
};

}  // namespace fft::formats
