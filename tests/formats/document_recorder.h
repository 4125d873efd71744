// A DocumentListener that prints each call as one line, for tables of
// expected structure, and checks the structure as it goes: every Start has
// its End, in order, content only inside a run, runs only inside a
// paragraph, a tab's stop one of its paragraph's stops, no empty text.
//
// Lines (defaults left out):
//   doc / /doc              page N (PageBreak: page N begins)
//   para [justified] [kept] [page=N] [first=T] [left=T] [line=T] [tabs=L1008,R2160,C2880,D.3312]
//        [table=L0,R2160,...]   /para
//   run [font=N] [size=N] [b] [u] [s] [sup] [sub]                                 /run
//   text "..."  (consecutive Text calls joined: their splitting is free)
//   tab L1008 from=576 (the stop it lands on, where it starts) or
//   tab @720 from=576 (no stop: the position)
//   shy   symbol N   br
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "formats/layer/document_listener.h"

namespace fft::formatstest {

class DocumentRecorder : public formats::DocumentListener {
   public:
    std::vector<std::string> lines;
    // Each breach of the structure, as a line naming the call.
    std::vector<std::string> faults;

    static std::string StopName(const formats::TabStop& stop) {
        std::string name;
        switch (stop.kind) {
            case formats::TabStop::Kind::Left: name = "L"; break;
            case formats::TabStop::Kind::Right: name = "R"; break;
            case formats::TabStop::Kind::Centre: name = "C"; break;
            case formats::TabStop::Kind::Decimal:
                name = "D";
                name += static_cast<char>(stop.alignChar);
                break;
        }
        name += std::to_string(stop.position);
        if (stop.leaderChar != 0 && stop.leaderChar != ' ') {
            name += '~';
            name += static_cast<char>(stop.leaderChar);
        }
        return name;
    }

    void StartDocument(const formats::DocumentInfo& /*info*/) override {
        Open(Level::Document, "doc");
    }
    void EndDocument() override { Close(Level::Document, "/doc"); }
    void PageBreak(uint32_t number) override {
        if (level_ != Level::Document && level_ != Level::Run)
            Fault("page between paragraphs or in a run");
        if (number != ++page_) Fault("page " + std::to_string(number) + " out of order");
        if (level_ == Level::Run) {
            if (!paragraphContent_) Fault("page before the paragraph's first content");
            if (lines.back() == "br") Fault("page after a line break");
            lastPage_ = true;
        }
        lines.push_back("page " + std::to_string(number));
    }
    void StartParagraph(const formats::ParagraphStyle& style) override {
        Expect(Level::Document, "para");
        std::string line = "para";
        if (style.alignment == formats::ParagraphStyle::Alignment::Justified) line += " justified";
        if (style.lines == formats::ParagraphStyle::Lines::Kept) line += " kept";
        if (style.page != page_) Fault("paragraph's page is not the page it starts on");
        if (style.firstLineIndent != 0) line += " first=" + std::to_string(style.firstLineIndent);
        if (style.leftIndent != 0) line += " left=" + std::to_string(style.leftIndent);
        if (style.lineHeight) line += " line=" + std::to_string(*style.lineHeight);
        stops_.assign(style.tabStops.begin(), style.tabStops.end());
        stopAddresses_ = style.tabStops;
        for (size_t i = 0; i < stops_.size(); ++i) {
            line += i == 0 ? " tabs=" : ",";
            line += StopName(stops_[i]);
        }
        for (size_t i = 0; i < style.table.size(); ++i) {
            line += i == 0 ? " table=" : ",";
            formats::TabStop column;
            column.kind = style.table[i].kind;
            column.position = style.table[i].position;
            column.alignChar = style.table[i].alignChar;
            line += StopName(column);
        }
        Open(Level::Paragraph, line);
    }
    void EndParagraph() override {
        if (lastPage_) Fault("page after the paragraph's last content");
        paragraphContent_ = lastPage_ = false;
        Close(Level::Paragraph, "/para");
    }
    void StartRun(const formats::RunStyle& style) override {
        Expect(Level::Paragraph, "run");
        std::string line = "run";
        if (style.fontId) line += " font=" + std::to_string(*style.fontId);
        if (style.fontHeight) line += " size=" + std::to_string(*style.fontHeight);
        if (style.bold) line += " b";
        if (style.underline) line += " u";
        if (style.strike) line += " s";
        if (style.superscript) line += " sup";
        if (style.subscript) line += " sub";
        Open(Level::Run, line);
    }
    void EndRun() override { Close(Level::Run, "/run"); }

    void Text(std::string_view utf8) override {
        Expect(Level::Run, "text");
        if (utf8.empty()) Fault("empty text");
        if (!lines.empty() && lines.back().starts_with("text \"")) {
            lines.back().pop_back();  // the closing quote
            lines.back().append(utf8);
            lines.back().push_back('"');
            return;
        }
        paragraphContent_ = true;
        lastPage_ = false;
        lines.push_back("text \"" + std::string(utf8) + "\"");
    }
    void Tab(const formats::TabTarget& target) override {
        Expect(Level::Run, "tab");
        paragraphContent_ = true;
        lastPage_ = false;
        const std::string from = " from=" + std::to_string(target.from);
        if (target.from > target.position) Fault("tab goes back");
        const std::string blanks =
            target.blanks == 0 ? "" : " blanks=" + std::to_string(target.blanks);
        if (target.stop == nullptr) {
            lines.push_back("tab @" + std::to_string(target.position) + from + blanks);
            return;
        }
        const formats::TabStop* first = stopAddresses_.data();
        if (target.stop < first || target.stop >= first + stopAddresses_.size()) {
            Fault("tab stop not one of the paragraph's");
            lines.push_back("tab ?");
            return;
        }
        if (target.position != target.stop->position) Fault("tab position is not its stop's");
        lines.push_back("tab " + StopName(stops_[static_cast<size_t>(target.stop - first)]) + from +
                        blanks);
    }
    void SoftHyphen() override { Content("shy"); }
    void Symbol(uint32_t code) override { Content("symbol " + std::to_string(code)); }
    void LineBreak() override { Content("br"); }

    bool Balanced() const { return faults.empty() && depth_ == 0 && documents_ == 1; }

   private:
    enum class Level { None, Document, Paragraph, Run };

    void Fault(const std::string& what) {
        faults.push_back(what + " (after " + std::to_string(lines.size()) + " lines)");
    }
    void Expect(Level inside, const std::string& call) {
        if (level_ != inside) Fault(call + " at the wrong level");
    }
    void Open(Level level, const std::string& line) {
        if (level == Level::Document) {
            if (level_ != Level::None) Fault("doc inside another");
            ++documents_;
        }
        level_ = level;
        ++depth_;
        lines.push_back(line);
    }
    void Close(Level level, const std::string& line) {
        if (level_ != level) Fault(line + " closes what is not open");
        level_ = static_cast<Level>(static_cast<int>(level) - 1);
        --depth_;
        lines.push_back(line);
    }
    void Content(const std::string& line) {
        Expect(Level::Run, line);
        paragraphContent_ = true;
        lastPage_ = false;
        lines.push_back(line);
    }

    Level level_ = Level::None;
    int depth_ = 0;
    int documents_ = 0;
    uint32_t page_ = 1;
    bool paragraphContent_ = false;                    // content in the open paragraph
    bool lastPage_ = false;                            // the last content was a page break
    std::vector<formats::TabStop> stops_;              // the open paragraph's, copied
    std::span<const formats::TabStop> stopAddresses_;  // where the layer keeps them
};

}  // namespace fft::formatstest
