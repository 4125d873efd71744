// The structure of one document, as the document layer hands it to the
// structured formats (html, json's paragraphs, markdown, docx, odt).
//
// The layer turns the module's calls into balanced structure:
//
//   StartDocument
//     StartPage(1)
//       StartParagraph(style)
//         StartRun(style)  Text | Tab | SoftHyphen | Symbol | LineBreak ...  EndRun
//         StartRun(style)  ...                                               EndRun
//       EndParagraph
//       ...
//     EndPage
//     StartPage(2) ... EndPage
//   EndDocument
//
// Every Start has its End, in order, also when a read stopped at a
// paragraph break, at a page end and at the end of the document (whatever
// is open then). A page holds at least one paragraph call pair only when
// it has content; an empty document is StartDocument, StartPage(1),
// EndPage, EndDocument. Runs never span paragraphs: a run whose style is
// still in force after a paragraph end is started again in the next
// paragraph. Inside a run, consecutive Text calls may arrive in any
// splitting; a writer must not assume one call per word or per line.
//
// A writer never sees the module's raw codes: the layer decodes text bytes
// with the code page (and applies WriterOptions::plain), turns special
// characters into the calls below, maps attributes to RunStyle and
// properties to ParagraphStyle, and resolves soft line ends (special 2)
// according to the LineEnds mode: Space hands the separating space, when
// one is due, as Text(" "); Newline calls LineBreak; Join calls nothing.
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
};

struct ParagraphStyle {
    enum class Alignment : uint8_t { Left, Justified };
    Alignment alignment = Alignment::Left;
    int32_t leftIndent = 0;             // twips from the left margin, every line but the first
    int32_t firstLineIndent = 0;        // twips from the left margin, the first line
    std::optional<int32_t> lineHeight;  // twips, as the document set it
    std::span<const TabStop> tabStops;  // in force, in the order the document gave them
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
    // Pages are numbered from 1; a page end (special 4) ends one.
    virtual void StartPage(uint32_t /*number*/) {}
    virtual void EndPage() {}
    virtual void StartParagraph(const ParagraphStyle& /*style*/) {}
    virtual void EndParagraph() {}
    virtual void StartRun(const RunStyle& /*style*/) {}
    virtual void EndRun() {}

    // UTF-8 text, never empty. The required space (special 6) arrives as
    // U+00A0 and the required hyphen (special 7) as U+2011 (both as ASCII
    // under WriterOptions::plain).
    virtual void Text(std::string_view /*utf8*/) {}
    virtual void Tab(const TabTarget& /*target*/) {}
    // The syllable hyphen (special 3): shown only where the line breaks.
    virtual void SoftHyphen() {}
    // Specials 8, 9 and 10: symbols the document names but does not spell.
    virtual void Symbol(uint32_t /*code*/) {}
    // A line end kept as a line break (LineEnds::Newline).
    virtual void LineBreak() {}
};

}  // namespace fft::formats
