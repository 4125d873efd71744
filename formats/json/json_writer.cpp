#include "formats/json/json_writer.h"

#include <algorithm>
#include <charconv>
#include <cstring>
#include <nlohmann/json.hpp>

#include "formats/json/json_escape.h"
#include "formats/output/temporary_file.h"

namespace fft::formats {
namespace {

using Json = nlohmann::ordered_json;

// value as JSON on one line. Bytes that are not UTF-8 (a file name can
// hold any) become U+FFFD, so the output is valid JSON whatever the input.
std::string Dump(const Json& value) {
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

void AppendNumber(std::string& out, int64_t value) {
    char digits[24];
    const char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(digits, static_cast<size_t>(end - digits));
}

// Appends "key":value for each field, comma-separated. The keys are this
// file's own ASCII names and the values numbers, so nothing needs escaping.
void AppendFields(std::string& out, std::initializer_list<JsonField> fields) {
    bool first = true;
    for (const JsonField& field : fields) {
        if (!first) out += ',';
        first = false;
        out += '"';
        out += field.key;
        out += "\":";
        AppendNumber(out, field.value);
    }
}

int64_t Signed(uint32_t word) { return static_cast<int32_t>(word); }

// text as JSON string content, escaped as the rest of the object is.
std::string EscapedText(std::string_view text) {
    std::string escaped;
    AppendJsonEscaped(escaped, text);
    return escaped;
}

}  // namespace

void JsonWriter::Head(const FileTypeInfo* info) {
    if (headWritten_) return;
    headWritten_ = true;
    Json head;
    head["path"] = options_.name;
    if (info != nullptr) {
        const size_t length = strnlen(info->typeName, sizeof info->typeName);
        head["type"] = Json{{"id", info->typeId},
                            {"charSet", info->charSet},
                            {"name", std::string(info->typeName, length)}};
    } else {
        head["type"] = nullptr;
    }
    head["looksLikeFft"] = options_.looksLikeFft;
    head["nonFftShare"] = options_.nonFftShare;
    head["codePage"] = options_.codePage->number();
    head["codePageSource"] = CodePageSourceName(options_.codePageSource);
    std::string bytes = Dump(head);
    bytes.pop_back();  // the closing brace: text and the rest follow
    bytes += ",\"text\":\"";
    out_.Write(bytes);
}

void JsonWriter::BuildEscapedGlyphs() {
    for (unsigned b = 0; b < 256; ++b) {
        const Glyph& glyph = text_.GlyphOf(static_cast<uint8_t>(b));
        escapedGlyphs_[b] = glyph.size == 0 ? Glyph{} : Glyph::Of(EscapedText(glyph.view()));
        escapedBytes_[b] = Glyph::Of(EscapedText(std::string(1, static_cast<char>(b))));
    }
}

void JsonWriter::CatchUp() {
    const std::string_view held = layer_.HeldText();
    if (held.size() <= heldSeen_) return;
    const std::string_view fresh = held.substr(heldSeen_);
    heldSeen_ = held.size();
    // What PutCharQuickly left to do for each character, done once for the
    // last: the line-end rule keeps how the text ends.
    text_.KeepEndOf(fresh);
    text_.AppendedCharacter();
    paragraphHasText_ = pageHasContent_ = true;
    bool escapes = false;
    if (text_.Holding()) {
        // The builder holds the paragraph's text, to be escaped as it is
        // written.
        const char* const end = fresh.data() + fresh.size();
        escapes = scan::FindJsonEscape(fresh.data(), end) != end;
        text_.Hold(fresh);
    } else {
        escapes = PutEscapedText(fresh);
    }
    if (escapes && !HeldMayNeedEscapes()) HeldMayNeedEscapes(true);
}

bool JsonWriter::PutEscapedText(std::string_view text) {
    return ForEachJsonEscape(
        text, [this](std::string_view run) { PutPlain(run); },
        [this](unsigned char c) { PutEscaped(escapedBytes_[c]); });
}

void JsonWriter::PutPlainInPieces(std::string_view bytes) {
    while (!bytes.empty()) {
        const size_t piece = std::min(bytes.size(), kTextChunk - pendingSize_);
        std::memcpy(pendingText_ + pendingSize_, bytes.data(), piece);
        pendingSize_ += piece;
        bytes.remove_prefix(piece);
        if (pendingSize_ >= kTextChunk) FlushText();
    }
}

void JsonWriter::Write(std::string_view text) {
    if (text.empty()) return;
    // Most pieces are one byte: a line end's space, a tab, a newline.
    if (text.size() == 1) return PutEscaped(escapedBytes_[static_cast<uint8_t>(text[0])]);
    PutEscapedText(text);
}

void JsonWriter::FlushText() {
    if (pendingSize_ == 0) return;
    Head(nullptr);
    out_.Write(std::string_view(pendingText_, pendingSize_));
    pendingSize_ = 0;
}

void JsonWriter::Event(std::string_view kind, std::string_view name,
                       std::initializer_list<JsonField> fields) {
    if (!options_.withEvents) return;
    scratch_.clear();
    if (eventCount_++ != 0) scratch_ += ',';
    scratch_ += "{\"";
    scratch_ += kind;
    scratch_ += "\":\"";
    scratch_ += name;
    scratch_ += '"';
    if (fields.size() != 0) scratch_ += ',';
    AppendFields(scratch_, fields);
    scratch_ += '}';
    events_.Write(scratch_);
}

void JsonWriter::Started(const host::Session& session) {
    const Step step(*this);
    layer_.Started(session);
}

void JsonWriter::Opened(int32_t result, const FileTypeInfo& info) {
    const Step step(*this);
    layer_.Opened(result, info);
    Head(&info);
    Result("open", result);
}

void JsonWriter::Sectioned(int32_t result) { Result("section", result); }

void JsonWriter::ReadDone(int32_t result) {
    const Step step(*this);
    layer_.ReadDone(result);
    ++reads_;
    Result("read", result);
}

void JsonWriter::EmitChar(uint32_t ch) {
    const Step step(*this);
    ++characters_;
    Call("char", {{"code", ch}});
    // The layer may hold this character's glyph; its escaped text is longer
    // when JSON escapes it.
    if (ch <= 0xFF && escapedGlyphs_[ch].size != text_.GlyphOf(static_cast<uint8_t>(ch)).size &&
        !HeldMayNeedEscapes())
        HeldMayNeedEscapes(true);
    layer_.EmitChar(ch);
    if (ch > 0xFF) [[unlikely]]
        return;
    const Glyph& glyph = text_.GlyphOf(static_cast<uint8_t>(ch));
    if (glyph.size == 0) return;
    paragraphHasText_ = pageHasContent_ = true;
    if (!text_.Settled() || text_.Holding()) return text_.Char(glyph);
    // Settled (a run's first character), the rule only keeps the glyph,
    // and its escaped text goes out as it is.
    text_.Keep(glyph);
    text_.AppendedCharacter();
    PutEscaped(escapedGlyphs_[ch]);
}

const host::CharRoutineTable* JsonWriter::SessionCharRoutines() const {
    return &host::Session::CharRoutines<JsonWriter>;
}

void JsonWriter::EmitSpecial(uint32_t code) {
    const Step step(*this);
    Call("special", {{"code", code}});
    layer_.EmitSpecial(code);
    if (code == 4) {
        // A page end closes a page, empty or not; it is no text of a
        // paragraph.
        ++pages_;
        pageHasContent_ = false;
    } else if (code != FFT_SPECIAL_LINE_END && !SpecialText(code).empty()) {
        // What a line end writes is no text of the paragraph: the counts
        // are the same whatever the LineEnds mode.
        paragraphHasText_ = pageHasContent_ = true;
    }
    text_.Special(code);
}

void JsonWriter::SetFontHeight(uint32_t height) {
    const Step step(*this);
    Call("fontheight", {{"height", height}});
    layer_.SetFontHeight(height);
    fonts_.Height(height);
}

void JsonWriter::AddTabStop(const TabStopRecord& stop) {
    const Step step(*this);
    ++tabStops_;
    const std::initializer_list<JsonField> fields = {{"kind", stop.kind},
                                                     {"alignChar", stop.alignChar},
                                                     {"leaderChar", stop.leaderChar},
                                                     {"position", stop.position}};
    Call("tabstop", fields);
    layer_.AddTabStop(stop);
    text_.TabStopAdded(stop);
    // A stop outside a bracketed list belongs to no definition.
    if (!inTabList_) return;
    scratch_.clear();
    if (stopsInList_++ != 0) scratch_ += ',';
    scratch_ += '{';
    AppendFields(scratch_, fields);
    scratch_ += '}';
    tabLists_.Write(scratch_);
}

void JsonWriter::Break(uint32_t kind, uint32_t zero, int32_t answer) {
    const Step step(*this);
    Call("break", {{"kind", kind}, {"zero", zero}, {"answer", answer}});
    layer_.Break(kind, zero, answer);
    if (kind == FFT_BREAK_PARAGRAPH) {
        ++paragraphs_;
        paragraphHasText_ = false;
        pageHasContent_ = true;
    }
    text_.Break(kind);
}

void JsonWriter::StartSection(uint32_t a, uint32_t b, uint32_t c) {
    Call("section", {{"a", a}, {"b", b}, {"c", c}});
}

void JsonWriter::ReportFailure(uint32_t code) {
    ++failures_;
    Call("failure", {{"code", code}});
}

void JsonWriter::SetFontId(uint32_t id) {
    const Step step(*this);
    Call("fontid", {{"id", id}});
    layer_.SetFontId(id);
    fonts_.Id(id);
}

void JsonWriter::SetLineHeight(uint32_t three, int32_t height, uint32_t zero1, uint32_t zero2) {
    const Step step(*this);
    Call("lineheight", {{"three", three}, {"height", height}, {"zero1", zero1}, {"zero2", zero2}});
    layer_.SetLineHeight(three, height, zero1, zero2);
}

void JsonWriter::SetCharSet(uint32_t charSet) { Call("charset", {{"charSet", charSet}}); }

void JsonWriter::SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) {
    const Step step(*this);
    Call("property", {{"code", code}, {"x", Signed(x)}, {"y", Signed(y)}, {"z", Signed(z)}});
    layer_.SetProperty(code, x, y, z);
    text_.Property(code, x, z);
    if (code == FFT_PROP_TABS_BEGIN) {
        // A new list closes one left open.
        tabLists_.Write(inTabList_ ? "],[" : tabListCount_ != 0 ? ",[" : "[");
        ++tabListCount_;
        inTabList_ = true;
        stopsInList_ = 0;
    } else if (code == FFT_PROP_TABS_END && inTabList_) {
        tabLists_.Write("]");
        inTabList_ = false;
    }
}

void JsonWriter::List(std::string_view key, SpoolFile& spool) {
    out_.Write(",\"");
    out_.Write(key);
    out_.Write("\":[");
    // A spool that failed leaves its list empty and the output failed, so
    // the conversion is reported as failed and the line is still JSON.
    if (!spool.CopyTo(out_))
        out_.FailTemporary(spool.error(), TemporaryWriteFailure(spool.error()));
    out_.Put(']');
}

void JsonWriter::Finished() {
    if (finished_) return;
    finished_ = true;
    CatchUp();
    quick_ = false;  // the text member is closed
    text_.Finish();
    Head(nullptr);
    FlushText();
    out_.Put('"');

    if (inTabList_) tabLists_.Write("]");  // a list the document left open
    if (paragraphHasText_) ++paragraphs_;
    if (pageHasContent_) ++pages_;
    Json stats;
    stats["bytes"] = options_.fileSize;
    stats["reads"] = reads_;
    stats["paragraphs"] = paragraphs_;
    stats["pages"] = pages_;
    stats["characters"] = characters_;
    stats["tabStops"] = tabStops_;
    stats["failures"] = failures_;
    std::string tail = ",\"stats\":" + Dump(stats) + ",\"fonts\":[";
    bool firstFont = true;
    bool firstHeight = true;
    const auto flush = [&] {
        if (tail.size() < kTextChunk) return;
        out_.Write(tail);
        tail.clear();
    };
    const bool fontsOk = fonts_.ForEach(
        [&](std::optional<uint32_t> id) {
            if (!firstFont) tail += "]},";
            firstFont = false;
            firstHeight = true;
            tail += "{\"id\":";
            if (id) {
                AppendNumber(tail, *id);
            } else {
                tail += "null";
            }
            tail += ",\"heights\":[";
            flush();
        },
        [&](uint32_t height) {
            if (!firstHeight) tail += ',';
            firstHeight = false;
            AppendNumber(tail, height);
            flush();
        });
    if (!firstFont) tail += "]}";
    tail += ']';
    out_.Write(tail);
    // Fonts lost with a temporary file fail the output; the line is still
    // JSON.
    if (!fontsOk) out_.FailTemporary(fonts_.error(), TemporaryWriteFailure(fonts_.error()));

    List("tabStops", tabLists_);
    if (options_.withEvents) List("events", events_);
    layer_.Finished();
    paragraphList_.Flush();
    List("paragraphs", paragraphSpool_);
    out_.Write("}\n");
}

}  // namespace fft::formats
