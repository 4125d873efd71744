// The paragraphs member of the json format: a DocumentListener on the
// document layer that writes each paragraph as one JSON object,
//
//   {"page":1,"alignment":"left","leftIndent":0,"firstLineIndent":0,
//    "lineHeight":240,"runs":[{"font":1,"size":20,"bold":true,"text":"..."},
//    ...]}
//
// (of the attributes bold, underline, strike, superscript and subscript a
// run names those that are on),
// the objects comma-separated, into a spool (the member comes after the
// others, so it waits there; see SpoolFile). A run's text is what its Text
// calls give, a tab "\t" and a line break "\n"; a syllable hyphen and a
// symbol give nothing, as in the text member. Text is escaped and written
// as it comes, so memory stays flat. docs/json.md describes every member.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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

    void PageBreak(uint32_t number) override { page_ = number; }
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
    // The last paragraph's style and its object from alignment to the
    // runs' bracket: paragraphs in a row mostly share it.
    ParagraphStyle lastStyle_;
    std::string styleTail_;

    SpoolFile& spool_;
    std::string pending_;  // bytes not yet in the spool
    uint32_t page_ = 1;
    uint64_t paragraphs_ = 0;
    bool firstRun_ = true;
    bool textMayNeedEscapes_ = true;
};

}  // namespace fft::formats
