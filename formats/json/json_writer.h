// The json format: one JSON object per document on one line, ended by a
// newline, so that the outputs of several documents make JSON Lines.
// docs/json.md describes every member. In order:
//
//   path      the input as the user named it
//   type      the file-type record of VwStreamOpen
//   looksLikeFft, nonFftShare
//             the input's recognition (see host/fft_recogniser.h)
//   codePage, codePageSource
//             the code page the text is decoded with, and where it came
//             from: the document, the caller, or neither (the default)
//   text      the document's text, exactly as the text format writes it
//             (with the same WriterOptions::lineEnds and ::plain)
//   stats     counts over the document
//   fonts     the font ids and the heights seen with each
//   tabStops  every tab-stop definition announced, in order
//   events    with WriterOptions::withEvents: every call and entry-point
//             result
//   paragraphs  the document's structure from the document layer: each
//             paragraph with its page, alignment, indents and runs (see
//             json_paragraphs.h)
//
// The writer reads the module's calls itself for everything but
// paragraphs, and hands each call on to a document layer for that.
//
// Memory stays flat whatever the document's size and content: the text is
// escaped and written as it arrives, and tabStops, events and paragraphs,
// which come after it, are spooled (see SpoolFile: kSpoolMemory in memory
// each, then an anonymous temporary file that holds them compressed) and
// copied out at the end. The distinct (font, height)
// pairs are kept once each, sorted, in bounded memory and beyond it in
// temporary files (see FontsSeen).
#pragma once

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "formats/json/fonts_seen.h"
#include "formats/json/json_paragraphs.h"
#include "formats/layer/document_layer.h"
#include "formats/layer/document_writer.h"
#include "formats/output/spool_file.h"
#include "formats/text/text_builder.h"

namespace fft::formats {

// One member of an event or a tab-stop record: its key and its number.
struct JsonField {
    std::string_view key;
    int64_t value;
};

class JsonWriter : public DocumentWriter, private TextBuilder::Output {
   public:
    // What each spool holds in memory before it goes on into its file: the
    // paragraphs of a large document are about twice its size, and writes
    // of this size cost the system a fraction of small ones.
    static constexpr size_t kSpoolMemory = size_t{1} << 20;

    JsonWriter(OutputStream& out, const WriterOptions& options)
        : DocumentWriter(options),
          out_(out),
          text_(*options.codePage, options, *this),
          tabLists_(kSpoolMemory),
          events_(kSpoolMemory),
          paragraphSpool_(kSpoolMemory),
          paragraphList_(paragraphSpool_),
          layer_(paragraphList_, options) {
        BuildEscapedGlyphs();
        Resync();
    }

    void Started(const host::Session& session) override;
    void Opened(int32_t result, const FileTypeInfo& info) override;
    void Sectioned(int32_t result) override;
    void ReadDone(int32_t result) override;
    void Finished() override;

    void EmitChar(uint32_t ch) final;
    // EmitChar where it cannot throw: without events, with no line end or
    // syllable hyphen waiting in the text member, when the layer takes the
    // character quickly. Answers whether it took the character. The text
    // member takes it later: the layer holds the same glyph, and the next
    // other call copies what the layer took since the last one (CatchUp).
    bool PutCharQuickly(uint32_t ch) noexcept {
        if (!quick_) [[unlikely]]
            return false;
        if (!layer_.PutCharQuickly(ch)) return false;
        ++characters_;
        return true;
    }
    const host::CharRoutineTable* SessionCharRoutines() const override;
    void EmitSpecial(uint32_t code) override;
    void SetFontHeight(uint32_t height) override;
    void AddTabStop(const TabStopRecord& stop) override;
    void Break(uint32_t kind, uint32_t zero, int32_t answer) override;
    void StartSection(uint32_t a, uint32_t b, uint32_t c) override;
    void ReportFailure(uint32_t code) override;
    void SetFontId(uint32_t id) override;
    void SetLineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2) override;
    void SetCharSet(uint32_t charSet) override;
    void SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) override;

   private:
    // Every call but PutCharQuickly's starts with CatchUp and ends with
    // Resync: a Step for the call's scope.
    class Step {
       public:
        explicit Step(JsonWriter& writer) : writer_(writer) { writer_.CatchUp(); }
        ~Step() { writer_.Resync(); }
        Step(const Step&) = delete;
        Step& operator=(const Step&) = delete;

       private:
        JsonWriter& writer_;
    };
    // Appends to the text member the characters PutCharQuickly took since
    // the last Resync: the text the layer has held since then, the glyphs
    // of the text member's own table.
    void CatchUp();
    // Where the layer's held text ends now, and whether PutCharQuickly may
    // take characters.
    void Resync() noexcept {
        heldSeen_ = layer_.HeldText().size();
        quick_ = !finished_ && !options_.withEvents && text_.Settled();
        // Held text handed on: what the layer holds next starts plain.
        if (heldSeen_ == 0 && HeldMayNeedEscapes()) HeldMayNeedEscapes(false);
    }
    // Whether the layer's held text may hold a byte that JSON escapes: the
    // paragraphs' texts then need escaping, else they are copied as they
    // are. Set before the layer may hold such a byte (CatchUp finds one in
    // what PutCharQuickly gave it, or EmitChar hands it one), cleared when
    // it holds nothing.
    void HeldMayNeedEscapes(bool may) { paragraphList_.TextMayNeedEscapes(may); }
    bool HeldMayNeedEscapes() const { return paragraphList_.textMayNeedEscapes(); }
    // Writes path and type and opens text, once; info is null when the
    // document was not opened first (type is then null).
    void Head(const FileTypeInfo* info);
    // Appends the text builder's text to the text member, escaped.
    void Write(std::string_view text) override;
    void FlushText();
    // Fills escapedGlyphs_ from the text's glyphs.
    void BuildEscapedGlyphs();
    // Appends text (UTF-8) to the text member, escaped; answers whether
    // any byte of it needed escaping.
    bool PutEscapedText(std::string_view text);
    // Appends bytes that need no escaping to the text member.
    void PutPlain(std::string_view bytes) {
        // pendingSize_ stays below kTextChunk between calls.
        if (bytes.size() < kTextChunk - pendingSize_) [[likely]] {
            if (!bytes.empty())
                std::memcpy(pendingText_ + pendingSize_, bytes.data(), bytes.size());
            pendingSize_ += bytes.size();
            return;
        }
        PutPlainInPieces(bytes);
    }
    // PutPlain for bytes that reach the end of the pending piece.
    void PutPlainInPieces(std::string_view bytes);
    // Appends a character's escaped text to the text member.
    void PutEscaped(const Glyph& glyph) {
        if (sizeof pendingText_ - pendingSize_ < sizeof glyph) [[unlikely]]
            FlushText();
        std::memcpy(pendingText_ + pendingSize_, &glyph, sizeof glyph);
        pendingSize_ += glyph.size;
        if (pendingSize_ >= kTextChunk) [[unlikely]]
            FlushText();
    }
    // Spools one event, {"<kind>":"<name>", fields...}, when events are on.
    void Event(std::string_view kind, std::string_view name,
               std::initializer_list<JsonField> fields);
    void Call(std::string_view name, std::initializer_list<JsonField> fields) {
        if (options_.withEvents) [[unlikely]]
            Event("call", name, fields);
    }
    void Result(std::string_view name, int32_t value) { Event("result", name, {{"value", value}}); }
    // Copies a spooled list into the output as "key":[...].
    void List(std::string_view key, SpoolFile& spool);

    OutputStream& out_;
    TextBuilder text_;
    bool headWritten_ = false;
    bool finished_ = false;
    // The text member is escaped as it arrives and written in pieces of
    // about this many bytes.
    static constexpr size_t kTextChunk = 1 << 12;
    GlyphTable escapedGlyphs_;                      // each byte's text as JSON string content
    GlyphTable escapedBytes_;                       // each byte alone as JSON string content
    char pendingText_[kTextChunk + sizeof(Glyph)];  // escaped text not yet written
    size_t pendingSize_ = 0;
    // The layer's held text up to here is in the text member.
    size_t heldSeen_ = 0;
    // PutCharQuickly may take a character: no events, and the text member
    // is settled (no line end or syllable hyphen waits).
    bool quick_ = false;
    std::string scratch_;  // the event or record being put together

    uint64_t reads_ = 0;
    uint64_t paragraphs_ = 0;
    uint64_t pages_ = 0;
    uint64_t characters_ = 0;
    uint64_t tabStops_ = 0;
    uint64_t failures_ = 0;
    bool paragraphHasText_ = false;  // since the last paragraph break
    bool pageHasContent_ = false;    // text or a paragraph break since the last page end

    FontsSeen fonts_;

    SpoolFile tabLists_;  // the members of tabStops, without the brackets
    uint64_t tabListCount_ = 0;
    bool inTabList_ = false;
    uint64_t stopsInList_ = 0;

    SpoolFile events_;  // the members of events, without the brackets
    uint64_t eventCount_ = 0;

    // paragraphs: every call is handed on to a document layer as well,
    // whose listener spools the members.
    SpoolFile paragraphSpool_;
    JsonParagraphs paragraphList_;
    DocumentLayer layer_;
};

}  // namespace fft::formats
