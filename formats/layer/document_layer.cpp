#include "formats/layer/document_layer.h"

#include <algorithm>
#include <limits>

#include "formats/encoding/codepage.h"

namespace fft::formats {
namespace {

constexpr std::string_view kNoBreakSpace = "\xC2\xA0";  // U+00A0

bool SameStop(const TabStop& a, const TabStop& b) {
    return a.kind == b.kind && a.position == b.position && a.alignChar == b.alignChar &&
           a.leaderChar == b.leaderChar && a.fromBlanks == b.fromBlanks;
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
        case FFT_TAB_RIGHT: stop.kind = TabStop::Kind::Right; break;
        case FFT_TAB_CENTRE: stop.kind = TabStop::Kind::Centre; break;
        case FFT_TAB_DECIMAL: stop.kind = TabStop::Kind::Decimal; break;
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
        const uint32_t trailingPages = Drain(true);
        if (replayRunOpen_) listener_.EndRun();
        listener_.EndParagraph();
        pagesDue_ += trailingPages;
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
    lines_.clear();
    lineStarts_.clear();
    gapStops_.clear();
    table_.clear();
    kept_ = decided_ = anyLineEnd_ = breakEntries_ = false;
    lineMarkValid_ = false;
    afterBlankLine_ = false;
    MarkDirty();
}

bool DocumentLayer::Content(bool blank) {
    if (!hasContent_) {
        hasContent_ = true;
        // After an empty printed line the paragraph's first line is a line
        // like the others: it starts at the left indent.
        paragraph_.firstLineIndent = afterBlankLine_ ? state_.leftIndent : state_.firstLineIndent;
        MarkDirty();
    }
    const bool starts = !lineStarted_;
    if (starts) StartLine();
    if (!dirty_) return starts;
    if (blank && runOpen_ && !(runStyle_ == style_) &&
        runStyle_.superscript == style_.superscript && runStyle_.subscript == style_.subscript) {
        // A blank that opens a run stays in the run before: the module
        // reports pending blanks after the attributes of the word they
        // precede. The change waits for the next content that is no blank
        // (nor where the text rises or drops: that is no blank's).
        return starts;
    }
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
    return starts;
}

void DocumentLayer::StartLine() {
    lineStarted_ = true;
    column_ = (firstLine_ ? paragraph_.firstLineIndent : state_.leftIndent) / kTwipsPerColumn;
    lineTextStart_ = textSize_;
    if (CountsLines()) {
        lines_.push_back(LineShape{column_, false, false});
        lineStarts_.push_back(column_);
    }
}

void DocumentLayer::EndLine() {
    if (CountsLines()) {
        if (lineStarted_ && !lines_.empty()) lines_.back().end = column_;
        lineStarted_ = false;
        firstLine_ = false;
    }
    anyLineEnd_ = true;
}

bool DocumentLayer::InkSince(size_t offset) const {
    for (size_t i = offset; i < textSize_; ++i) {
        if (text_[i] != ' ') return true;
    }
    return false;
}

void DocumentLayer::SpaceBefore() {
    // The entry waiting for the space is the last one, or the one before
    // the run the text has just opened.
    for (size_t i = entries_.size(); i-- > 0;) {
        Entry& entry = entries_[i];
        if (entry.kind == Entry::Kind::Run) continue;
        if (entry.kind == Entry::Kind::LineEnd || entry.kind == Entry::Kind::PageBreak) {
            entry.a |= kSpaceDue;
            return;
        }
        break;
    }
    AppendText(" ");
    ++column_;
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
    if (Content(utf8 == " ") && !lines_.empty() && CountsLines())
        lines_.back().startsWithBlank = utf8[0] == ' ';
    const bool spaceBefore = lineEnds_.Text(utf8, requiredHyphen);
    RefreshQuickEnd();  // the rule is settled now
    if (spaceBefore) SpaceBefore();
    AppendText(utf8);
    ++column_;
    softHyphen_ = SIZE_MAX;
    Bound();
}

void DocumentLayer::PutTab() {
    if (Content(true)) {
        if (CountsLines() && !lines_.empty()) lines_.back().startsWithBlank = true;
    } else if (CountsLines() && !lines_.empty() && !lines_.back().tabAfterText) {
        CloseText();
        lines_.back().tabAfterText = InkSince(lineTextStart_);
    }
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
    const LineEnds mode = lineEnds_.mode();
    if ((mode == LineEnds::Space || mode == LineEnds::Auto) && EndsAtBlankLine()) return;
    const bool afterSyllable = softHyphen_ < entries_.size();
    const LineEndRule::Break shown = lineEnds_.LineEnd();
    RefreshQuickEnd();  // a space may now wait for the next text
    if (shown == LineEndRule::Break::None) {
        softHyphen_ = SIZE_MAX;
        if (!hasContent_) return;  // nothing before it in the paragraph
        lineEndEntry_ = entries_.size();
        lineEndText_ = textSize_;
        lineMarkValid_ = true;
        EndLine();  // in space mode too: the paragraph's lines are joined
        if (mode == LineEnds::Auto) {
            Push({Entry::Kind::LineEnd, afterSyllable ? kAfterSyllable : 0});
            breakEntries_ = true;
            Bound();
        }
        return;
    }
    if (shown == LineEndRule::Break::HyphenNewline && softHyphen_ < entries_.size() &&
        entries_[softHyphen_].kind == Entry::Kind::SoftHyphen) {
        // The word breaks here: its syllable hyphen is shown.
        entries_[softHyphen_] = HoldText("-");
    }
    softHyphen_ = SIZE_MAX;
    Content();
    Push({Entry::Kind::LineBreak});
    EndLine();
    Bound();
}

bool DocumentLayer::EndsAtBlankLine() {
    if (!lineMarkValid_ || !hasContent_) return false;
    CloseText();
    // The line end before holds an entry of its own in auto mode.
    const size_t after = lineEndEntry_ + (lineEnds_.mode() == LineEnds::Auto ? 1 : 0);
    for (size_t i = after; i < entries_.size(); ++i) {
        const Entry::Kind kind = entries_[i].kind;
        if (kind != Entry::Kind::Run && kind != Entry::Kind::Text && kind != Entry::Kind::Tab)
            return false;
    }
    if (InkSince(lineEndText_)) return false;
    // An empty printed line: the paragraph ends at the line end before it,
    // without it and the blanks after it.
    entries_.resize(lineEndEntry_);
    textSize_ = lineEndText_;
    textOpen_ = false;
    while (!entries_.empty()) {
        Entry& last = entries_.back();
        if (last.kind == Entry::Kind::Run) {
            entries_.pop_back();
        } else if (last.kind == Entry::Kind::Text && last.a >= textSize_) {
            entries_.pop_back();
        } else {
            if (last.kind == Entry::Kind::Text)
                last.b = std::min<uint32_t>(last.b, static_cast<uint32_t>(textSize_ - last.a));
            break;
        }
    }
    if (CountsLines() && lineStarted_ && !lines_.empty()) {
        lines_.pop_back();  // the blanks' line
        lineStarts_.pop_back();
    }
    lineStarted_ = false;
    lineEnds_.ParagraphEnd();
    EndParagraph(false);
    afterBlankLine_ = true;
    return true;
}

void DocumentLayer::PutPageEnd() {
    const LineEnds mode = lineEnds_.mode();
    uint32_t flags = softHyphen_ < entries_.size() ? kAfterSyllable : 0;
    const bool afterBreak = !entries_.empty() && (entries_.back().kind == Entry::Kind::LineBreak ||
                                                  entries_.back().kind == Entry::Kind::LineEnd);
    if (afterBreak) {
        // A line end right before: the page end ends that line.
        flags = entries_.back().kind == Entry::Kind::LineEnd ? entries_.back().a : 0;
        entries_.pop_back();
        textOpen_ = false;
        lineEnds_.LineEnd();
    } else if (mode != LineEnds::Newline) {
        lineEnds_.LineEnd();  // the words on either side stay apart
    }
    if (!afterBreak) EndLine();
    softHyphen_ = SIZE_MAX;
    lineMarkValid_ = false;
    anyLineEnd_ = true;
    Push({Entry::Kind::PageBreak, flags});
    breakEntries_ = true;
    Bound();
}

void DocumentLayer::Bound() {
    const size_t held = textSize_ + entries_.size() * sizeof(Entry) +
                        runs_.size() * sizeof(RunStyle) + tabs_.size() * sizeof(HeldTab);
    if (held >= kMaxHeldBytes) Drain(false);
}

const TabStop* DocumentLayer::FindStop(const TabStop& stop) const {
    for (const TabStop& candidate : paragraphStops_) {
        if (SameStop(candidate, stop)) return &candidate;
    }
    return nullptr;
}

uint32_t DocumentLayer::Drain(bool last) {
    CloseText();
    const uint32_t trailingPages = Shape(last);
    if (!started_) {
        paragraphStops_.insert(paragraphStops_.end(), gapStops_.begin(), gapStops_.end());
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
        style.lines = kept_ ? ParagraphStyle::Lines::Kept : ParagraphStyle::Lines::Joined;
        style.table = table_;
        style.page = pageNumber_;
        listener_.StartParagraph(style);
        started_ = true;
    }
    for (const Entry& entry : entries_) Replay(entry);
    entries_.clear();
    textSize_ = 0;
    textOpen_ = false;
    quickEnd_ = 0;
    runs_.clear();
    tabs_.clear();
    softHyphen_ = SIZE_MAX;
    lineTextStart_ = 0;
    lineMarkValid_ = false;
    return trailingPages;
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
            listener_.Tab(TabTarget{tab.hasStop ? FindStop(tab.stop) : nullptr, tab.position,
                                    tab.from, tab.blanks});
            break;
        }
        case Entry::Kind::SoftHyphen: listener_.SoftHyphen(); break;
        case Entry::Kind::Symbol: listener_.Symbol(entry.a); break;
        case Entry::Kind::LineBreak: listener_.LineBreak(); break;
        case Entry::Kind::PageBreak: listener_.PageBreak(++pageNumber_); break;
        case Entry::Kind::LineEnd: break;  // Shape has decided every one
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
        if (textSize_ >= kMaxHeldBytes) Drain(false);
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
        case FFT_SPECIAL_TAB: PutTab(); break;
        case FFT_SPECIAL_LINE_END: PutLineEnd(); break;
        case FFT_SPECIAL_SYLLABLE_HYPHEN:
            Content();
            lineEnds_.SyllableHyphen();
            Push({Entry::Kind::SoftHyphen});  // refreshes quickEnd_ for the rule's change
            softHyphen_ = entries_.size() - 1;
            Bound();
            break;
        case FFT_SPECIAL_PAGE_END:
            if (hasContent_) {
                // Inside the paragraph: it goes on on the next page.
                PutPageEnd();
                break;
            }
            lineEnds_.ParagraphEnd();
            EndParagraph(false);
            PageEnd();
            break;
        case FFT_SPECIAL_REQUIRED_SPACE: PutText(options_.plain ? " " : kNoBreakSpace); break;
        case FFT_SPECIAL_REQUIRED_HYPHEN: PutText("-", true); break;
        case FFT_SPECIAL_SYMBOL_D447:
        case FFT_SPECIAL_SYMBOL_D988:
        case FFT_SPECIAL_SYMBOL_D989:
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
                case FFT_ATTR_BOLD: style_.bold = on; break;
                case FFT_ATTR_UNDERLINE: style_.underline = on; break;
                case FFT_ATTR_STRIKE: style_.strike = on; break;
                case FFT_ATTR_SUPERSCRIPT: style_.superscript = on; break;
                case FFT_ATTR_SUBSCRIPT: style_.subscript = on; break;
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
