// The document layer: a writer that turns the module's routine calls for one
// document into the balanced structure of document_listener.h, for the
// structured formats (html, json's paragraphs, markdown, docx, odt). It owns
// nothing but a reference to its listener.
//
// Calls to structure:
//   SOEmitChar(c)    the byte decoded with the code page (WriterOptions::plain
//                    applied); a byte that decodes to nothing is left out
//   special 1        Tab, with the stop it lands on and where it starts; the
//                    stops handed to StartParagraph stay where they are until
//                    EndParagraph, so a tab's stop is one of them by address
//   special 2        a line end, per the LineEnds mode (line_ends.h): nothing
//                    (join), Text(" ") before the next text when a space is
//                    due (space), LineBreak (newline)
//   special 3        SoftHyphen; in newline mode one directly before a line
//                    end is Text("-") instead, as the text format shows it
//   special 4        ends the paragraph and the page
//   special 6, 7     Text(U+00A0) (" " when plain), Text("-")
//   specials 8-10    Symbol(code); any other special nothing
//   break 1          ends the paragraph; one without content is an empty
//                    StartParagraph/EndParagraph pair, a blank line
//   break 2          ends whatever is open and the document; calls after it
//                    are ignored
//   attributes       8 with 2 bold, 4 underline, 12 strike, 11 superscript,
//                    10 subscript; font id and height: the RunStyle
//   properties       12 alignment (4 justified, else left), 13 indents,
//                    21 and 23 around SOAddTabStop: the tab stops; line height
//
// When formatting applies. A run is started at the first content whose
// style differs from the open run's, so a call that announces the state
// already in force (every read begins by announcing it again) starts no
// run and changes no paragraph. A paragraph is held until it ends, because
// its style is only known then:
//   - its first-line indent is the one in force at its first content, so
//     an indent tab at the start of a paragraph indents that paragraph;
//   - its alignment, left indent, line height and tab stops are those in
//     force at its last content: an indent tab after text (a hanging
//     indent) sets the left indent of the same paragraph's continuation
//     lines, while a change after the last content (alignment set back
//     just before the paragraph ends) applies from the next paragraph;
//   - a tab that landed on a stop of an earlier list than the paragraph's
//     keeps its stop: the stop is added to the end of the paragraph's list.
// A paragraph holds at most kMaxHeldBytes of content. When one grows past
// that (a document that never ends a paragraph), the layer starts it with
// the style known so far and hands its content on in pieces of that size;
// later changes then apply from the next paragraph, and a later tab that
// lands on a stop missing from the started list has no stop (its position
// is kept).
//
// Pages: page 1 begins with the document; the page ends since the last
// paragraph are handed on as PageBreak calls when the next paragraph
// starts, so a page end at the end of the document leaves no empty page
// behind.
//
// Columns, for tab targets (the first stop of the list in force whose
// position > column x 144, else the next multiple of 5 columns): each
// character shown, special 6 and 7 and the space a line end writes under
// LineEnds::Space is one column; the first line of a paragraph starts at
// its first-line indent's column, a line after a LineBreak at the left
// indent's column (the indent in force when the line's first content comes).
//
// A stop at a paragraph break (ReadDone 0) ends what is open inside the
// page and turns every attribute off: the next read announces again those
// still on, and clears superscript and subscript without saying so.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "formats/encoding/codepage.h"
#include "formats/layer/document_listener.h"
#include "formats/layer/document_writer.h"
#include "formats/layer/line_ends.h"

namespace fft::formats {

class DocumentLayer : public DocumentWriter {
   public:
    // The most content bytes (text and entries) a held paragraph may reach
    // before the layer starts it and hands its content on.
    static constexpr size_t kMaxHeldBytes = size_t{1} << 20;
    // The most tab stops kept from one list (the module gives at most 40).
    static constexpr size_t kMaxTabStops = 64;
    // Twips per text column.
    static constexpr int64_t kTwipsPerColumn = 144;

    // listener must outlive the layer. options.codePage must be set.
    DocumentLayer(DocumentListener& listener, const WriterOptions& options);

    void Started(const host::Session& session) override;
    void Opened(int32_t result, const FileTypeInfo& info) override;
    void ReadDone(int32_t result) override;
    void Finished() override;

    void EmitChar(uint32_t ch) final;
    // EmitChar where it cannot throw: a byte that decodes to nothing, or
    // one more character of the text in hand when no line end or syllable
    // hyphen waits for it and the held text has room. Answers whether it
    // took the character.
    bool PutCharQuickly(uint32_t ch) noexcept {
        if (ch > 0xFF) [[unlikely]]
            return true;
        const Glyph& glyph = glyphs_[ch];
        if (glyph.size == 0) return true;
        if (textSize_ + sizeof glyph > quickEnd_) [[unlikely]]
            return false;
        lineEnds_.Keep(glyph);
        // The whole slot is copied; the bytes past its size are scratch
        // that the next text covers. The size is read before the copy,
        // which the compiler must assume may alias it. The open Text
        // entry's length follows from textSize_ (see CloseText).
        const size_t size = glyph.size;
        std::memcpy(text_.get() + textSize_, &glyph, sizeof glyph);
        textSize_ += size;
        ++column_;
        return true;
    }
    // The text of the paragraph in hand that the layer still holds: what
    // PutCharQuickly appends goes on at its end, each character's glyph.
    std::string_view HeldText() const { return {text_.get(), textSize_}; }
    const host::CharRoutineTable* SessionCharRoutines() const override;
    void EmitSpecial(uint32_t code) override;
    void Break(uint32_t kind, uint32_t zero, int32_t answer) override;
    void SetFontHeight(uint32_t height) override;
    void SetFontId(uint32_t id) override;
    void SetLineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2) override;
    void AddTabStop(const TabStopRecord& stop) override;
    void SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) override;

   private:
    // One piece of held paragraph content.
    struct Entry {
        enum class Kind : uint8_t {
            Run,
            Text,
            Tab,
            SoftHyphen,
            Symbol,
            LineBreak,
            LineEnd,   // auto mode: a line end not decided yet (a: its flags)
            PageBreak  // a page end inside the paragraph (a: its flags)
        };
        Kind kind;
        uint32_t a = 0;  // Run: index in runs_; Text: offset in the text; Tab: index in tabs_;
                         // Symbol: the code; LineEnd, PageBreak: flags
        uint32_t b = 0;  // Text: length
    };
    // The flags of LineEnd and PageBreak entries.
    static constexpr uint32_t kSpaceDue = 1;       // joined, a space separates the words
    static constexpr uint32_t kAfterSyllable = 2;  // a syllable hyphen came right before
    // A tab as resolved where it stood.
    struct HeldTab {
        bool hasStop = false;
        TabStop stop;
        int32_t position = 0;
        int32_t from = 0;
        uint32_t blanks = 0;  // an alignment gap of this many blanks
    };

    // The paragraph properties that come from the state in force.
    struct ParagraphState {
        ParagraphStyle::Alignment alignment = ParagraphStyle::Alignment::Left;
        int32_t leftIndent = 0;
        int32_t firstLineIndent = 0;
        std::optional<int32_t> lineHeight;
    };

    void Begin();
    void End();
    // A page end: the page after it begins with what comes next.
    void PageEnd();
    // Hands on the page ends before what comes now.
    void BreakPagesDue();
    // Ends the paragraph in hand; an empty one is handed on only when asked.
    void EndParagraph(bool evenEmpty);
    // Whether the mode counts printed lines: columns restart at each line
    // and the lines' shapes are kept (auto, newline).
    bool CountsLines() const {
        return lineEnds_.mode() == LineEnds::Auto || lineEnds_.mode() == LineEnds::Newline;
    }

    // Content, in the order it comes: each makes sure a run of the style in
    // force is open first.
    // Answers whether the content starts a printed line; blank: it is a
    // space or a tab, which keeps the run before.
    bool Content(bool blank = false);
    void StartLine();
    // A line end or page end ends the printed line in hand.
    void EndLine();
    // Whether the held text from offset on holds anything but spaces.
    bool InkSince(size_t offset) const;
    // A space a line end left before text: on the line end or page end
    // entry that waits for it, else as text.
    void SpaceBefore();
    void PutText(std::string_view utf8, bool requiredHyphen = false);
    // Adds utf8 to the held text, as a Text entry of its own or to the one
    // just before.
    void AppendText(std::string_view utf8);
    // Adds bytes to the held text, making room as needed.
    void Hold(std::string_view bytes) {
        if (bytes.size() > textCapacity_ - textSize_) Grow(bytes.size());
        if (bytes.size() == 1) {
            text_[textSize_] = bytes[0];
        } else {
            std::memcpy(text_.get() + textSize_, bytes.data(), bytes.size());
        }
        textSize_ += bytes.size();
    }
    void Grow(size_t more);
    void PutTab();
    void PutLineEnd();
    void PutPageEnd();
    // At a line end in space and auto modes: when nothing but blanks came
    // since the line end before, ends the paragraph there and answers true.
    bool EndsAtBlankLine();
    void Push(Entry entry) {
        CloseText();
        entries_.push_back(entry);
        textOpen_ = entry.kind == Entry::Kind::Text;
        RefreshQuickEnd();
    }
    void MarkDirty() {
        dirty_ = true;
        quickEnd_ = 0;
    }
    // While textOpen_, the last entry's length is left as it was when the
    // entry was opened: the text it holds runs to textSize_. This writes
    // it, before anything reads the entries or another entry follows.
    void CloseText() {
        if (textOpen_) entries_.back().b = static_cast<uint32_t>(textSize_ - entries_.back().a);
    }
    // To be called after every change of textOpen_, dirty_, textCapacity_
    // or the line-end rule's Settled().
    void RefreshQuickEnd() {
        quickEnd_ = textOpen_ && !dirty_ && lineEnds_.Settled()
                        ? std::min(textCapacity_, kMaxHeldBytes)
                        : 0;
    }
    // Drains once the held content reaches kMaxHeldBytes.
    void Bound();
    // Hands the held entries on (starting the paragraph first if needed);
    // last: the paragraph ends with them. Answers the page ends that trail
    // the paragraph, which the caller hands on after its end.
    uint32_t Drain(bool last);
    void Replay(const Entry& entry);
    const TabStop* FindStop(const TabStop& stop) const;

    // The paragraph's shaping before it is handed on (paragraph_shaping.cpp),
    // over the held entries, in this order:
    //   alignment gaps   in a paragraph kept line by line, two or more
    //                    spaces inside a line become a tab to the column
    //                    they reach, with a left stop there (fromBlanks)
    //   line ends        decided: LineBreak (a syllable hyphen before it
    //                    shown as "-") or the space due; a page end after
    //                    a syllable hyphen moves to the end of the word
    //   blanks           spaces that open a run go to the run before;
    //                    spaces before a line end, a page end or the end
    //                    carry no underline or strike
    //   table            the columns when every line is a row of cells
    // Answers the page ends that trail the paragraph (last only), which
    // go after it.
    uint32_t Shape(bool last);
    void MarkGaps();
    uint32_t ResolveBreaks(bool last);
    void MoveBlanks(bool last);
    void FindTable();
    // Adds text to the held text and answers its entry.
    Entry HoldText(std::string_view utf8);
    bool DecideKept();

    DocumentListener& listener_;
    LineEndRule lineEnds_;
    GlyphTable glyphs_;  // the code page's, WriterOptions::plain applied

    bool begun_ = false;
    bool ended_ = false;
    uint32_t pageNumber_ = 0;  // the page the listener is on
    uint32_t pagesDue_ = 0;    // page ends not handed on yet

    // The state in force.
    RunStyle style_;
    ParagraphState state_;
    std::vector<TabStop> stops_;     // the tab stops in force
    std::vector<TabStop> building_;  // a list between properties 21 and 23
    bool buildingList_ = false;
    uint64_t stopsVersion_ = 0;  // counts changes of stops_

    bool dirty_ = true;  // the state may differ from the paragraph's or the run's

    // The paragraph in hand.
    bool started_ = false;                 // StartParagraph was handed on (held content overflowed)
    bool hasContent_ = false;              // content since the paragraph began
    ParagraphState paragraph_;             // its properties so far
    std::vector<TabStop> paragraphStops_;  // its tab list so far (then as started)
    uint64_t paragraphStopsVersion_ = ~uint64_t{0};
    bool runOpen_ = false;        // a Run entry is in force in the paragraph
    RunStyle runStyle_;           // its style
    bool replayRunOpen_ = false;  // the listener has a run open
    std::vector<Entry> entries_;
    std::unique_ptr<char[]> text_;  // the held text, textSize_ bytes of textCapacity_
    size_t textSize_ = 0;
    size_t textCapacity_ = 0;
    // The last entry is a Text entry that ends the held text, and the run in
    // force is its run: a character can be added to it as it stands.
    bool textOpen_ = false;
    // Where the quick path's appending ends: it copies a glyph's whole slot
    // while textSize_ + sizeof(Glyph) <= quickEnd_, which leaves room in
    // the text and keeps it below kMaxHeldBytes. 0 unless textOpen_, not
    // dirty_ and the line-end rule settled (no line end or syllable hyphen
    // waits for the next text), so that one comparison asks all of it.
    size_t quickEnd_ = 0;
    std::vector<RunStyle> runs_;
    std::vector<HeldTab> tabs_;
    size_t softHyphen_ = SIZE_MAX;     // entry index of a held syllable hyphen right before now
    std::vector<Entry> shaped_;        // the entries as Shape rebuilds them
    std::vector<LineShape> lines_;     // the paragraph's printed lines (CountsLines)
    std::vector<int64_t> lineStarts_;  // the column each of them starts at
    std::vector<TabStop> gapStops_;    // the alignment gaps' stops
    std::vector<TableColumn> table_;   // its columns when it is a table
    bool kept_ = false;                // its lines are kept
    bool decided_ = false;             // kept_ is decided (a paragraph handed on in pieces)
    bool anyLineEnd_ = false;          // a line end or page end came in it
    bool breakEntries_ = false;        // it holds a LineEnd or PageBreak entry
    // Where the line in hand began in the held text and entries, for the
    // blank-line rule: valid while lineMarkValid_.
    size_t lineTextStart_ = 0;
    size_t lineEntryStart_ = 0;
    size_t lineEndEntry_ = 0;  // entries_.size() before the line end that began it
    size_t lineEndText_ = 0;   // textSize_ then
    bool lineMarkValid_ = false;
    bool afterBlankLine_ = false;  // the paragraph begins after an empty printed line
    int64_t widestLine_ = 0;       // the widest printed line of the document so far (auto)

    // Columns of the line in hand.
    int64_t column_ = 0;
    bool lineStarted_ = false;  // content on the current line
    bool firstLine_ = true;     // the paragraph's first line
};

// A format built on the layer that owns its listener: Listener is
// constructed from args, then the layer over it. MakeWriter can hand one out
// as a DocumentWriter.
template <class Listener>
struct ListenerHolder {
    Listener held;
};

template <class Listener>
class LayeredWriter : private ListenerHolder<Listener>, public DocumentLayer {
   public:
    template <class... Args>
    explicit LayeredWriter(const WriterOptions& options, Args&&... args)
        : ListenerHolder<Listener>{Listener(std::forward<Args>(args)...)},
          DocumentLayer(this->held, options) {}
    Listener& listener() { return this->held; }
};

}  // namespace fft::formats
