/*
 * Plays one recorded list of events into four writers in turn, each time through Feed, which makes
 * the calls in the order of a live run. The first is a DocumentLayer whose listener, BalanceCheck,
 * is a small state machine that fails on a call made in the wrong state. The other three write to
 * one shared OutputStream, and what they write is not compared with anything. All four take the
 * same options, and with them the code page that Page37 loads on first use.
 */
#include "layer_replay.h"

#include <cstdio>
#include <optional>
#include <span>
#include <string>

#include "formats/encoding/codepage.h"
#include "formats/html/html_writer.h"
#include "formats/json/json_writer.h"
#include "formats/layer/document_layer.h"
#include "formats/markdown/markdown_writer.h"
#include "formats/output/output_stream.h"

namespace fftfuzz {
namespace {

using fft::formats::DocumentListener;

// The levels nest without recursion, so one value does the work of a stack: each Start moves one
// level in and its End one level out.
class BalanceCheck : public DocumentListener {
   public:
    enum class Level { None, Document, Paragraph, Run };

    void StartDocument(const fft::formats::DocumentInfo& /*info*/) override {
        // EndDocument puts level_ back to None, so ended_ is what tells a second document from the
        // first.
        FUZZ_CHECK(level_ == Level::None && !ended_, "one document");
        level_ = Level::Document;
    }
    void EndDocument() override {
        FUZZ_CHECK(level_ == Level::Document, "the document ends with nothing open");
        level_ = Level::None;
        ended_ = true;
    }
    void PageBreak(uint32_t number) override {
        FUZZ_CHECK(level_ == Level::Document || level_ == Level::Run,
                   "a page begins between paragraphs or inside a run");
        // page_ starts at 1 for the page that no break announces, so the first break must carry 2
        // and the next 3. The count moves on inside the condition, which must therefore be
        // evaluated exactly once.
        FUZZ_CHECK(number == ++page_, "pages are numbered from 1 in order");
    }
    void StartParagraph(const fft::formats::ParagraphStyle& style) override {
        FUZZ_CHECK(level_ == Level::Document, "a paragraph starts between paragraphs");
        FUZZ_CHECK(style.page == page_, "a paragraph knows the page it starts on");
        // A view, not a copy: the stops must stay where they are until the paragraph's last Tab,
        // which compares addresses and not values.
        stops_ = style.tabStops;
        level_ = Level::Paragraph;
    }
    void EndParagraph() override {
        FUZZ_CHECK(level_ == Level::Paragraph, "a paragraph ends with no run open");
        level_ = Level::Document;
    }
    void StartRun(const fft::formats::RunStyle& /*style*/) override {
        FUZZ_CHECK(level_ == Level::Paragraph, "a run starts in a paragraph");
        level_ = Level::Run;
    }
    void EndRun() override {
        FUZZ_CHECK(level_ == Level::Run, "a run ends where it started");
        level_ = Level::Paragraph;
    }
    void Text(std::string_view utf8) override {
        InRun();
        FUZZ_CHECK(!utf8.empty(), "text is never empty");
    }
    void Tab(const fft::formats::TabTarget& target) override {
        InRun();
        if (target.stop == nullptr) return;
        FUZZ_CHECK(target.stop >= stops_.data() && target.stop < stops_.data() + stops_.size(),
                   "a tab's stop is one of its paragraph's");
    }
    void SoftHyphen() override { InRun(); }
    void Symbol(uint32_t /*code*/) override { InRun(); }
    void LineBreak() override { InRun(); }

    bool ended() const { return ended_; }

   private:
    void InRun() const { FUZZ_CHECK(level_ == Level::Run, "content only inside a run"); }

    Level level_ = Level::None;
    bool ended_ = false;
    uint32_t page_ = 1;
    std::span<const fft::formats::TabStop> stops_;
};

// Loaded once and kept until the process exits, so the pointer to it in the options stays valid
// for every replay.
const fft::formats::CodePage& Page37() {
    static const fft::formats::CodePage page = [] {
        std::string error;
        std::optional<fft::formats::CodePage> loaded = fft::formats::CodePage::Load(37, error);
        FUZZ_CHECK(loaded.has_value(), "code page 37 loads");
        return std::move(*loaded);
    }();
    return page;
}

}  // namespace

namespace {

// Hands the recorded calls to one writer, as a host's reads would.
void Feed(const std::vector<Event>& events, fft::formats::DocumentWriter& writer) {
    writer.Opened(0, FileTypeInfo{});
    writer.Sectioned(0);
    for (const Event& e : events) {
        switch (e.routine) {
            case Routine::Char: writer.EmitChar(e.a); break;
            case Routine::Special: writer.EmitSpecial(e.a); break;
            case Routine::FontHeight: writer.SetFontHeight(e.a); break;
            case Routine::TabStop:
                writer.AddTabStop(
                    TabStopRecord{static_cast<int32_t>(e.a), static_cast<int32_t>(e.b),
                                  static_cast<int32_t>(e.c), static_cast<int32_t>(e.d)});
                break;
            case Routine::Break:
                writer.Break(e.a, e.b, static_cast<int32_t>(e.c));
                // Only the low half counts: an answer of 0x20001 ends the read, 0x20000 does not.
                // ReadDone comes after Break, as the break belongs to the read it ends.
                if (e.a == FFT_BREAK_PARAGRAPH && (e.c & 0xFFFF) == 1) writer.ReadDone(0);
                break;
            case Routine::FontId: writer.SetFontId(e.a); break;
            case Routine::LineHeight:
                writer.SetLineHeight(e.a, static_cast<int32_t>(e.b), e.c, e.d);
                break;
            case Routine::CharSet: writer.SetCharSet(e.a); break;
            case Routine::Property: writer.SetProperty(e.a, e.b, e.c, e.d); break;
            case Routine::Section:
            case Routine::Failure: break;
        }
    }
    // Any result but 0 marks the last read, so the replay closes with -1 whatever the recording
    // held.
    writer.ReadDone(-1);
    writer.Finished();
}

}  // namespace

void ReplayThroughLayer(const std::vector<Event>& events, fft::formats::LineEnds lineEnds,
                        bool plain) {
    fft::formats::WriterOptions options;
    options.codePage = &Page37();
    options.name = "fuzz.fft";
    options.lineEnds = lineEnds;
    options.plain = plain;
    BalanceCheck check;
    {
        // The inner block destroys the layer before ended() is asked, while check, declared
        // outside it, outlives the layer that calls it.
        fft::formats::DocumentLayer layer(check, options);
        Feed(events, layer);
    }
    FUZZ_CHECK(check.ended(), "the layer ends the document");

    // The HTML page is written from the same structure; its held tab
    // segments and open elements meet every order of calls here.
    static std::FILE* const sink = std::fopen("/dev/null", "w");
    // The open is tried once per process; if it failed, every replay stops here, with the layer
    // already checked.
    if (sink == nullptr) return;
    fft::formats::OutputStream out(sink);
    fft::formats::LayeredWriter<fft::formats::HtmlWriter> html(options, out);
    Feed(events, html);
    // So are the markdown writer's held paragraph and markers, and the json
    // writer with its paragraphs.
    fft::formats::LayeredWriter<fft::formats::MarkdownWriter> markdown(options, out);
    Feed(events, markdown);
    fft::formats::JsonWriter json(out, options);
    Feed(events, json);
    // Finished once, after the last of the three writers that share the stream.
    out.Finish();
}

}  // namespace fftfuzz
