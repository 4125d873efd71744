#include "formats/layer/document_layer.h"

#include <algorithm>
#include <limits>

#include "formats/encoding/codepage.h"

namespace fft::formats {
namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";  // U+00A0

bool SameStop(const TabStop& a, const TabStop& b) {
    return a.kind == b.kind && a.position == b.position && a.alignChar == b.alignChar &&
           a.leaderChar == b.leaderChar;
}

bool SameStops(const std::vector<TabStop>& a, const std::vector<TabStop>& b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), SameStop);
}

// A code point from a record field the module fills with ASCII codes; any
// value that is no code point is 0.
char32_t CodePoint(int32_t value) {
    return value > 0 && value <= 0x10FFFF ? static_cast<char32_t>(value) : 0;
}

TabStop StopOf(const TabStopRecord& record) {
    TabStop stop;
    switch (record.kind) {
        case 2: stop.kind = TabStop::Kind::Right; break;
        case 3: stop.kind = TabStop::Kind::Centre; break;
        case 4: stop.kind = TabStop::Kind::Decimal; break;
        default: stop.kind = TabStop::Kind::Left; break;
    }
    stop.position = record.position;
    if (stop.kind == TabStop::Kind::Decimal) stop.alignChar = CodePoint(record.alignChar);
    stop.leaderChar = CodePoint(record.leaderChar);
    return stop;
}

int32_t ClampToInt32(int64_t n) {
    return static_cast<int32_t>(std::clamp<int64_t>(n, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

DocumentLayer::DocumentLayer(DocumentListener& listener, const WriterOptions& options)
    : DocumentWriter(options),
      listener_(listener),
      lineEnds_(options.lineEnds),
      glyphs_(options.codePage->WriterGlyphs(options.plain)) {}

// ---- The document and its pages ---------------------------------------------

void DocumentLayer::Begin() {
    if (begun_) return;
    begun_ = true;
    listener_.StartDocument(DocumentInfo{options_.name, options_.fileSize});
    pageNumber_ = 1;
}

void DocumentLayer::End() {
    if (ended_) return;
    Begin();
    lineEnds_.ParagraphEnd();
    EndParagraph(false);
    listener_.EndDocument();
    ended_ = true;
}

void DocumentLayer::PageEnd() {
    // Handed on when something follows it: the document never ends with
    // a page end.
    ++pagesDue_;
}

void DocumentLayer::BreakPagesDue() {
    for (; pagesDue_ != 0; --pagesDue_) listener_.PageBreak(++pageNumber_);
}

void DocumentLayer::Started(const host::Session& /*session*/) { Begin(); }

void DocumentLayer::Opened(int32_t /*result*/, const FileTypeInfo& /*info*/) { Begin(); }

void DocumentLayer::ReadDone(int32_t result) {
    if (ended_ || result != 0) return;
    // Stopped at a paragraph break: the break has ended the paragraph. The
    // next read announces again the attributes still on, and clears
    // superscript and subscript without a call.
    EndParagraph(false);
    style_.bold = style_.underline = style_.strike = false;
    style_.superscript = style_.subscript = false;
    MarkDirty();
}

void DocumentLayer::Finished() { End(); }

// ---- Paragraphs -------------------------------------------------------------

void DocumentLayer::EndParagraph(bool evenEmpty) {
    if (hasContent_ || evenEmpty) {
        if (!hasContent_) {
            // Nothing but its end: the state in force then is its style.
            paragraph_ = state_;
            paragraphStops_ = stops_;
        }
        Drain();
        if (replayRunOpen_) listener_.EndRun();
        listener_.EndParagraph();
    }
    started_ = false;
    textOpen_ = false;
    quickEnd_ = 0;
    hasContent_ = false;
    runOpen_ = false;
    replayRunOpen_ = false;
    paragraphStopsVersion_ = ~uint64_t{0};
    softHyphen_ = SIZE_MAX;
    column_ = 0;
    lineStarted_ = false;
    firstLine_ = true;
    MarkDirty();
}

void DocumentLayer::Content() {
    if (!hasContent_) {
        hasContent_ = true;
        paragraph_.firstLineIndent = state_.firstLineIndent;
        MarkDirty();
    }
    if (!lineStarted_) {
        lineStarted_ = true;
        column_ = (firstLine_ ? paragraph_.firstLineIndent : state_.leftIndent) / kTwipsPerColumn;
    }
    if (!dirty_) return;
    dirty_ = false;
    RefreshQuickEnd();
    if (!started_) {
        // The paragraph takes these from the state in force at its last
        // content.
        paragraph_.alignment = state_.alignment;
        paragraph_.leftIndent = state_.leftIndent;
        paragraph_.lineHeight = state_.lineHeight;
        if (paragraphStopsVersion_ != stopsVersion_) {
            paragraphStops_ = stops_;
            paragraphStopsVersion_ = stopsVersion_;
        }
    }
    if (!runOpen_ || !(runStyle_ == style_)) {
        runOpen_ = true;
        runStyle_ = style_;
        runs_.push_back(style_);
        Push({Entry::Kind::Run, static_cast<uint32_t>(runs_.size() - 1)});
    }
}

void DocumentLayer::AppendText(std::string_view utf8) {
    const size_t offset = textSize_;
    if (!textOpen_) Push({Entry::Kind::Text, static_cast<uint32_t>(offset)});
    Hold(utf8);  // the open entry's length follows from textSize_
}

void DocumentLayer::Grow(size_t more) {
    const size_t capacity = std::max({size_t{256}, textCapacity_ * 2, textSize_ + more});
    std::unique_ptr<char[]> grown(new char[capacity]);
    if (textSize_ != 0) std::memcpy(grown.get(), text_.get(), textSize_);
    text_ = std::move(grown);
    textCapacity_ = capacity;
    RefreshQuickEnd();
}

void DocumentLayer::PutText(std::string_view utf8, bool requiredHyphen) {
    Content();
    const bool spaceBefore = lineEnds_.Text(utf8, requiredHyphen);
    RefreshQuickEnd();  // the rule is settled now
    if (spaceBefore) {
        AppendText(" ");
        ++column_;
    }
    AppendText(utf8);
    ++column_;
    softHyphen_ = SIZE_MAX;
    Bound();
}

void DocumentLayer::PutTab() {
    Content();
    lineEnds_.Text("\t");  // a blank: never wants a space before it
    RefreshQuickEnd();
    softHyphen_ = SIZE_MAX;
    HeldTab tab;
    const int64_t here = column_ * kTwipsPerColumn;
    int64_t target = column_ - column_ % 5 + 5;
    for (const TabStop& stop : stops_) {
        if (stop.position > here) {
            tab.hasStop = true;
            tab.stop = stop;
            target = stop.position / kTwipsPerColumn;
            break;
        }
    }
    tab.position = tab.hasStop ? tab.stop.position : ClampToInt32(target * kTwipsPerColumn);
    tab.from = ClampToInt32(here);
    column_ = target;
    tabs_.push_back(tab);
    Push({Entry::Kind::Tab, static_cast<uint32_t>(tabs_.size() - 1)});
    Bound();
}

void DocumentLayer::PutLineEnd() {
    const LineEndRule::Break shown = lineEnds_.LineEnd();
    RefreshQuickEnd();  // a space may now wait for the next text
    if (shown == LineEndRule::Break::None) {
        softHyphen_ = SIZE_MAX;
        return;
    }
    if (shown == LineEndRule::Break::HyphenNewline && softHyphen_ < entries_.size() &&
        entries_[softHyphen_].kind == Entry::Kind::SoftHyphen) {
        // The word breaks here: its syllable hyphen is shown.
        const size_t offset = textSize_;
        Hold("-");
        entries_[softHyphen_] = {Entry::Kind::Text, static_cast<uint32_t>(offset), 1};
    }
    softHyphen_ = SIZE_MAX;
    Content();
    Push({Entry::Kind::LineBreak});
    lineStarted_ = false;
    firstLine_ = false;
    Bound();
}

void DocumentLayer::Bound() {
    const size_t held = textSize_ + entries_.size() * sizeof(Entry) +
                        runs_.size() * sizeof(RunStyle) + tabs_.size() * sizeof(HeldTab);
    if (held >= kMaxHeldBytes) Drain();
}

const TabStop* DocumentLayer::FindStop(const TabStop& stop) const {
    for (const TabStop& candidate : paragraphStops_) {
        if (SameStop(candidate, stop)) return &candidate;
    }
    return nullptr;
}

void DocumentLayer::Drain() {
    if (!started_) {
        // A tab that landed on a stop of an earlier list keeps its stop.
        for (const HeldTab& tab : tabs_) {
            if (tab.hasStop && FindStop(tab.stop) == nullptr) paragraphStops_.push_back(tab.stop);
        }
        BreakPagesDue();
        ParagraphStyle style;
        style.alignment = paragraph_.alignment;
        style.leftIndent = paragraph_.leftIndent;
        style.firstLineIndent = paragraph_.firstLineIndent;
        style.lineHeight = paragraph_.lineHeight;
        style.tabStops = paragraphStops_;
        style.lines = lineEnds_.mode() == LineEnds::Newline ? ParagraphStyle::Lines::Kept
                                                             : ParagraphStyle::Lines::Joined;
        style.page = pageNumber_;
        listener_.StartParagraph(style);
        started_ = true;
    }
    CloseText();
    for (const Entry& entry : entries_) Replay(entry);
    entries_.clear();
    textSize_ = 0;
    textOpen_ = false;
    quickEnd_ = 0;
    runs_.clear();
    tabs_.clear();
    softHyphen_ = SIZE_MAX;
}

void DocumentLayer::Replay(const Entry& entry) {
    switch (entry.kind) {
        case Entry::Kind::Run:
            if (replayRunOpen_) listener_.EndRun();
            listener_.StartRun(runs_[entry.a]);
            replayRunOpen_ = true;
            break;
        case Entry::Kind::Text:
            listener_.Text(std::string_view(text_.get() + entry.a, entry.b));
            break;
        case Entry::Kind::Tab: {
            const HeldTab& tab = tabs_[entry.a];
            listener_.Tab(
                TabTarget{tab.hasStop ? FindStop(tab.stop) : nullptr, tab.position, tab.from});
            break;
        }
        case Entry::Kind::SoftHyphen: listener_.SoftHyphen(); break;
        case Entry::Kind::Symbol: listener_.Symbol(entry.a); break;
        case Entry::Kind::LineBreak: listener_.LineBreak(); break;
    }
}

// ---- The module's calls -----------------------------------------------------

void DocumentLayer::EmitChar(uint32_t ch) {
    if (PutCharQuickly(ch)) return;
    const std::string_view text = glyphs_[ch].view();
    if (textOpen_ && !dirty_) {
        // The common case: one more character of the text in hand.
        const bool spaceBefore = lineEnds_.Text(text);
        RefreshQuickEnd();  // the rule is settled now
        if (spaceBefore) {
            Hold(" ");
            ++column_;
        }
        Hold(text);
        ++column_;
        if (textSize_ >= kMaxHeldBytes) Drain();
        return;
    }
    if (ended_) return;
    Begin();
    PutText(text);
}

const host::CharRoutineTable* DocumentLayer::SessionCharRoutines() const {
    return &host::Session::CharRoutines<DocumentLayer>;
}

void DocumentLayer::EmitSpecial(uint32_t code) {
    if (ended_) return;
    Begin();
    switch (code) {
        case 1: PutTab(); break;
        case FFT_SPECIAL_LINE_END: PutLineEnd(); break;
        case 3:
            Content();
            lineEnds_.SyllableHyphen();
            Push({Entry::Kind::SoftHyphen});  // refreshes quickEnd_ for the rule's change
            softHyphen_ = entries_.size() - 1;
            Bound();
            break;
        case 4:
            lineEnds_.ParagraphEnd();
            EndParagraph(false);
            PageEnd();
            break;
        case 6: PutText(options_.plain ? " " : kNoBreakSpace); break;
        case 7: PutText("-", true); break;
        case 8:
        case 9:
        case 10:
            Content();
            Push({Entry::Kind::Symbol, code});
            Bound();
            break;
        default: break;
    }
}

void DocumentLayer::Break(uint32_t kind, uint32_t /*zero*/, int32_t /*answer*/) {
    if (ended_) return;
    Begin();
    if (kind == FFT_BREAK_PARAGRAPH) {
        lineEnds_.ParagraphEnd();
        EndParagraph(true);
    } else if (kind == FFT_BREAK_DOCUMENT) {
        End();
    }
}

void DocumentLayer::SetFontHeight(uint32_t height) {
    style_.fontHeight = height;
    MarkDirty();
}

void DocumentLayer::SetFontId(uint32_t id) {
    style_.fontId = id;
    MarkDirty();
}

void DocumentLayer::SetLineHeight(uint32_t /*three*/, int32_t height, uint32_t /*zero1*/,
                                  uint32_t /*zero2*/) {
    state_.lineHeight = height;
    MarkDirty();
}

void DocumentLayer::AddTabStop(const TabStopRecord& record) {
    std::vector<TabStop>& list = buildingList_ ? building_ : stops_;
    if (list.size() >= kMaxTabStops) return;
    list.push_back(StopOf(record));
    if (!buildingList_) ++stopsVersion_, MarkDirty();  // a stop outside a list: added at once
}

void DocumentLayer::SetProperty(uint32_t code, uint32_t x, uint32_t y, uint32_t z) {
    switch (code) {
        case FFT_PROP_ATTRIBUTE: {
            const bool on = y != 0;
            switch (x) {
                case 2: style_.bold = on; break;
                case 4: style_.underline = on; break;
                case 12: style_.strike = on; break;
                case 11: style_.superscript = on; break;
                case 10: style_.subscript = on; break;
                default: return;
            }
            break;
        }
        case FFT_PROP_ALIGNMENT:
            state_.alignment =
                x == 4 ? ParagraphStyle::Alignment::Justified : ParagraphStyle::Alignment::Left;
            break;
        case FFT_PROP_INDENTS:
            // Twips as signed 32-bit words.
            state_.leftIndent = static_cast<int32_t>(x);
            state_.firstLineIndent = static_cast<int32_t>(z);
            break;
        case FFT_PROP_TABS_BEGIN:
            building_.clear();
            buildingList_ = true;
            return;
        case FFT_PROP_TABS_END:
            if (!buildingList_) return;
            buildingList_ = false;
            // The same list announced again changes nothing.
            if (SameStops(building_, stops_)) return;
            stops_.swap(building_);
            ++stopsVersion_;
            break;
        default: return;
    }
    MarkDirty();
}

}  // namespace fft::formats
