// The paragraphs member of the json format: a DocumentListener on the
// document layer that writes each paragraph as one JSON object,
//
//   {"page":1,"alignment":"left","leftIndent":0,"firstLineIndent":0,
//    "lineHeight":240,"lines":"joined","tabStops":[{"kind":"left",
//    "position":1440}],"table":{"columns":[...]},
//    "runs":[{"page":1,"font":1,"size":20,"bold":true,"text":"..."},...]}
//
// (of the attributes bold, underline, strike, superscript and subscript a
// run names those that are on; table only when the paragraph's lines are
// rows of columns, and then each run that holds tabs names the column each
// starts, "tabs":[1,3]), the objects comma-separated, into a spool (the
// member comes after the others, so it waits there; see SpoolFile). A run
// is cut where a page begins inside it, so that each run is on one page. A
// run's text is what its Text calls give, a tab "\t", an alignment gap its
// blanks and a line break "\n"; a syllable hyphen and a symbol give
// nothing, as in the text member. The stops the layer adds for alignment
// gaps are not listed: no tab of the text reaches them. Text is escaped
// and written as it comes, so memory stays flat. docs/json.md describes
// every member.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/layer/document_listener.h"
#include "formats/output/spool_file.h"

namespace fft::formats {

class JsonParagraphs : public DocumentListener {
   public:
    // spool must outlive the listener.
    explicit JsonParagraphs(SpoolFile& spool) : spool_(spool) {}

    // Writes what is still held into the spool; call before copying it.
    void Flush();
    // Whether the texts to come may hold a byte that JSON escapes; while
    // the owner knows they do not (true until it says so), Text copies
    // them as they are.
    void TextMayNeedEscapes(bool may) { textMayNeedEscapes_ = may; }
    bool textMayNeedEscapes() const { return textMayNeedEscapes_; }

    void PageBreak(uint32_t number) override;
    void StartParagraph(const ParagraphStyle& style) override;
    void EndParagraph() override;
    void StartRun(const RunStyle& style) override;
    void EndRun() override;
    void Text(std::string_view utf8) override;
    void Tab(const TabTarget& target) override;
    void LineBreak() override;

   private:
    // The bytes go to the spool in pieces of its memory, so that once it
    // has spilled each piece is written to its file with no copy.
    void Written() {
        if (pending_.size() >= spool_.memoryLimit()) Flush();
    }

    // A run's object up to its text, {"font":...,"text":", kept for the
    // styles met last: a document uses few styles, so most runs copy one
    // of these instead of writing their numbers again. A style is told by
    // two words: the font id with its presence and the attributes, and the
    // height with its presence.
    struct RunHead {
        uint64_t font = 0;
        uint64_t height = 0;
        std::string bytes;  // empty until a style is kept here
    };
    static constexpr unsigned kRunHeadBits = 6;
    // Writes the head of style into head, which then holds it.
    static void Render(const RunStyle& style, RunHead& head);
    std::array<RunHead, size_t{1} << kRunHeadBits> runHeads_;
    // Opens a run of the head on the page in hand.
    void OpenRun(const std::string& head);
    // Closes the run open: its text, and the columns of its tabs.
    void CloseRun();
    // Whether style's members from alignment on are the last paragraph's.
    bool SameAsLast(const ParagraphStyle& style) const;
    // The last paragraph's style (its stops and columns kept here) and its
    // object from alignment to the runs' bracket: paragraphs in a row
    // mostly share it.
    ParagraphStyle lastStyle_;
    std::vector<TabStop> lastStops_;  // the document's stops, fromBlanks left out
    std::vector<TableColumn> lastTable_;
    std::string styleTail_;

    const std::string* runHead_ = nullptr;  // the open run's head, null when none is open
    // The columns of the paragraph in hand when it is a table, and the
    // column each tab of the open run starts (-1: none of them).
    std::vector<TableColumn> table_;
    std::vector<int32_t> runTabs_;

    SpoolFile& spool_;
    std::string pending_;  // bytes not yet in the spool
    // The page in hand and the start of an object on it, {"page":N, (the
    // comma a run's members follow), which every paragraph and run begins
    // with.
    void OnPage(uint32_t number);
    uint32_t page_ = 1;
    std::string pageHead_;
    uint64_t paragraphs_ = 0;
    bool firstRun_ = true;
    bool textMayNeedEscapes_ = true;
};

}  // namespace fft::formats
