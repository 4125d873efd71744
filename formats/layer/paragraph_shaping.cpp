// The document layer's shaping of a held paragraph before it is handed on:
// see DocumentLayer::Shape in document_layer.h.
#include <algorithm>
#include <cstring>

#include "formats/layer/document_layer.h"

namespace fft::formats {
namespace {

// Whether two spaces stand side by side in the n bytes at p: eight bytes
// at a time, each window overlapping the one before by a byte so that a
// pair across two windows is seen.
bool HasTwoSpaces(const char* p, size_t n) {
    constexpr uint64_t kSpaces = 0x2020202020202020;
    constexpr uint64_t kLow = 0x7F7F7F7F7F7F7F7F;
    size_t i = 0;
    for (; i + 8 <= n; i += 7) {
        uint64_t word;
        std::memcpy(&word, p + i, 8);
        const uint64_t x = word ^ kSpaces;                     // 0 where a space stands
        const uint64_t z = ~(((x & kLow) + kLow) | x | kLow);  // 0x80 there
        if ((z & (z >> 8)) != 0) return true;                  // and in the byte after
    }
    for (; i + 1 < n; ++i) {
        if (p[i] == ' ' && p[i + 1] == ' ') return true;
    }
    return false;
}

// The characters of UTF-8 text, one column each: the bytes that begin one.
int64_t CodePoints(std::string_view text) {
    int64_t n = 0;
    for (const char byte : text) n += (static_cast<unsigned char>(byte) & 0xC0) != 0x80;
    return n;
}

}  // namespace

DocumentLayer::Entry DocumentLayer::HoldText(std::string_view utf8) {
    const size_t offset = textSize_;
    Hold(utf8);
    return {Entry::Kind::Text, static_cast<uint32_t>(offset), static_cast<uint32_t>(utf8.size())};
}

bool DocumentLayer::DecideKept() {
    switch (lineEnds_.mode()) {
        case LineEnds::Newline: return true;
        case LineEnds::Auto: {
            if (lineStarted_ && !lines_.empty()) lines_.back().end = column_;
            const bool kept = KeepsLines(lines_, widestLine_);
            for (const LineShape& line : lines_) widestLine_ = std::max(widestLine_, line.end);
            return kept;
        }
        case LineEnds::Space:
        case LineEnds::Join: break;
    }
    return false;
}

uint32_t DocumentLayer::Shape(bool last) {
    if (!decided_) {
        kept_ = DecideKept();
        decided_ = true;
    }
    if (kept_ && CountsLines() && !started_) MarkGaps();  // the lines of the first piece
    const uint32_t trailingPages = ResolveBreaks(last);
    MoveBlanks(last);
    if (last && !started_) FindTable();
    return trailingPages;
}

// ---- Alignment gaps ---------------------------------------------------------

void DocumentLayer::MarkGaps() {
    // Most kept paragraphs (a table's rows on tabs) hold no two spaces.
    if (!HasTwoSpaces(text_.get(), textSize_)) return;
    const size_t n = entries_.size();
    // Whether content follows entry i on its line: a gap needs some.
    const auto contentFollows = [&](size_t i) {
        for (size_t j = i + 1; j < n; ++j) {
            const Entry::Kind kind = entries_[j].kind;
            if (kind == Entry::Kind::LineBreak || kind == Entry::Kind::LineEnd ||
                kind == Entry::Kind::PageBreak)
                return false;
            if (kind == Entry::Kind::Text || kind == Entry::Kind::Tab ||
                kind == Entry::Kind::Symbol)
                return true;
        }
        return false;
    };
    shaped_.clear();
    size_t line = 0;
    int64_t column = lineStarts_.empty() ? 0 : lineStarts_[0];
    bool lineBegun = false;
    const auto lineStart = [&] {
        if (!lineBegun) {
            lineBegun = true;
            if (line < lineStarts_.size()) column = lineStarts_[line];
        }
    };
    for (size_t i = 0; i < n; ++i) {
        const Entry entry = entries_[i];
        switch (entry.kind) {
            case Entry::Kind::Text: {
                lineStart();
                const std::string_view text(text_.get() + entry.a, entry.b);
                size_t piece = 0;    // where the text not yet handed on begins
                size_t counted = 0;  // where column stands in the text
                // A gap is two or more spaces: the first pair begins one.
                for (size_t k = text.find("  "); k != std::string_view::npos;
                     k = text.find("  ", piece)) {
                    const size_t end = std::min(text.find_first_not_of(' ', k), text.size());
                    if (end == text.size() && !contentFollows(i)) break;  // the line's end
                    column += CodePoints(text.substr(counted, k - counted));
                    const uint32_t blanks = static_cast<uint32_t>(end - k);
                    if (k > piece)
                        shaped_.push_back({Entry::Kind::Text,
                                           static_cast<uint32_t>(entry.a + piece),
                                           static_cast<uint32_t>(k - piece)});
                    TabStop stop;
                    stop.position = static_cast<int32_t>(
                        std::min<int64_t>((column + blanks) * kTwipsPerColumn, INT32_MAX));
                    // A left stop of the document's there serves; else the
                    // gap's own.
                    const auto documents = std::find_if(
                        paragraphStops_.begin(), paragraphStops_.end(), [&](const TabStop& s) {
                            return s.position == stop.position && s.kind == TabStop::Kind::Left;
                        });
                    if (documents != paragraphStops_.end()) {
                        stop = *documents;
                    } else {
                        stop.fromBlanks = true;
                        if (std::none_of(gapStops_.begin(), gapStops_.end(), [&](const TabStop& s) {
                                return s.position == stop.position;
                            }))
                            gapStops_.push_back(stop);
                    }
                    HeldTab tab;
                    tab.hasStop = true;
                    tab.stop = stop;
                    tab.position = stop.position;
                    tab.from = static_cast<int32_t>(
                        std::min<int64_t>(column * kTwipsPerColumn, INT32_MAX));
                    tab.blanks = blanks;
                    tabs_.push_back(tab);
                    shaped_.push_back({Entry::Kind::Tab, static_cast<uint32_t>(tabs_.size() - 1)});
                    column += static_cast<int64_t>(blanks);
                    counted = piece = end;
                }
                column += CodePoints(text.substr(counted));
                if (piece == 0) {
                    shaped_.push_back(entry);
                } else if (piece < entry.b) {
                    shaped_.push_back({Entry::Kind::Text, static_cast<uint32_t>(entry.a + piece),
                                       static_cast<uint32_t>(entry.b - piece)});
                }
                break;
            }
            case Entry::Kind::Tab:
                lineStart();
                column = tabs_[entry.a].position / kTwipsPerColumn;
                shaped_.push_back(entry);
                break;
            case Entry::Kind::LineBreak:
            case Entry::Kind::LineEnd:
            case Entry::Kind::PageBreak:
                lineStart();
                ++line;
                lineBegun = false;
                shaped_.push_back(entry);
                break;
            case Entry::Kind::Symbol:
            case Entry::Kind::SoftHyphen:
                lineStart();
                shaped_.push_back(entry);
                break;
            case Entry::Kind::Run: shaped_.push_back(entry); break;
        }
    }
    entries_.swap(shaped_);
}

// ---- Line ends and page ends ------------------------------------------------

uint32_t DocumentLayer::ResolveBreaks(bool last) {
    if (!breakEntries_) return 0;
    const size_t n = entries_.size();
    // The last entry that shows something: line ends after it end nothing.
    size_t lastContent = SIZE_MAX;
    for (size_t i = 0; i < n; ++i) {
        const Entry::Kind kind = entries_[i].kind;
        if (kind == Entry::Kind::Text || kind == Entry::Kind::Tab || kind == Entry::Kind::Symbol ||
            kind == Entry::Kind::SoftHyphen)
            lastContent = i;
    }
    const bool more = !last;  // content may follow in a later piece
    shaped_.clear();
    bool pageWaits = false;  // a page end waits for the end of its word
    bool wordEnded = false;  // and the word has ended: it waits for the next content
    uint32_t trailing = 0;
    const auto pageNow = [&] {
        if (pageWaits) shaped_.push_back({Entry::Kind::PageBreak});
        pageWaits = wordEnded = false;
    };
    for (size_t i = 0; i < n; ++i) {
        const Entry entry = entries_[i];
        const bool contentFollows = more || (lastContent != SIZE_MAX && i < lastContent);
        switch (entry.kind) {
            case Entry::Kind::LineEnd:
                if (!contentFollows) break;
                if (kept_) {
                    if ((entry.a & kAfterSyllable) != 0 && !shaped_.empty() &&
                        shaped_.back().kind == Entry::Kind::SoftHyphen)
                        shaped_.back() = HoldText("-");
                    if (pageWaits) {
                        pageNow();  // the page end ends this line
                    } else {
                        shaped_.push_back({Entry::Kind::LineBreak});
                    }
                } else {
                    if ((entry.a & kSpaceDue) != 0) shaped_.push_back(HoldText(" "));
                    pageNow();
                }
                break;
            case Entry::Kind::PageBreak:
                if (!contentFollows) {
                    ++trailing;  // at the paragraph's end: after it
                    break;
                }
                if (!kept_ && (entry.a & kSpaceDue) != 0) shaped_.push_back(HoldText(" "));
                if ((entry.a & kAfterSyllable) != 0) {
                    pageNow();
                    pageWaits = true;
                } else {
                    pageNow();
                    shaped_.push_back({Entry::Kind::PageBreak});
                }
                break;
            case Entry::Kind::Text: {
                if (!pageWaits) {
                    shaped_.push_back(entry);
                    break;
                }
                // The word the syllable hyphen split ends at the first blank;
                // the page begins after the blanks that end the line there.
                const std::string_view text(text_.get() + entry.a, entry.b);
                size_t at = 0;
                if (!wordEnded) {
                    at = text.find(' ');
                    if (at == std::string_view::npos) {
                        shaped_.push_back(entry);
                        break;
                    }
                    wordEnded = true;
                }
                const size_t next = text.find_first_not_of(' ', at);
                if (next == std::string_view::npos) {
                    shaped_.push_back(entry);
                    break;
                }
                if (next > 0)
                    shaped_.push_back({Entry::Kind::Text, entry.a, static_cast<uint32_t>(next)});
                pageNow();
                shaped_.push_back({Entry::Kind::Text, static_cast<uint32_t>(entry.a + next),
                                   static_cast<uint32_t>(entry.b - next)});
                break;
            }
            case Entry::Kind::Tab:
            case Entry::Kind::LineBreak:
                pageNow();
                shaped_.push_back(entry);
                break;
            case Entry::Kind::Run:
            case Entry::Kind::SoftHyphen:
            case Entry::Kind::Symbol: shaped_.push_back(entry); break;
        }
    }
    if (pageWaits) {
        if (last) {
            ++trailing;  // the word ends the paragraph
        } else {
            pageNow();
        }
    }
    entries_.swap(shaped_);
    return trailing;
}

// ---- Blanks at the edges of styles ------------------------------------------

void DocumentLayer::MoveBlanks(bool last) {
    // Blanks that open a run were kept in the run before as they came (see
    // Content); what is left are the spaces before a line end, a page end
    // or the paragraph's end in an underlined or struck run.
    if (std::none_of(runs_.begin(), runs_.end(),
                     [](const RunStyle& run) { return run.underline || run.strike; }))
        return;
    const size_t n = entries_.size();
    const auto endsInSpace = [&](size_t i) {
        const Entry& entry = entries_[i];
        return entry.kind == Entry::Kind::Text && entry.b != 0 &&
               text_[entry.a + entry.b - 1] == ' ';
    };
    bool any = false;
    for (size_t i = 1; i < n && !any; ++i) {
        const Entry::Kind kind = entries_[i].kind;
        any = (kind == Entry::Kind::LineBreak || kind == Entry::Kind::PageBreak) &&
              endsInSpace(i - 1);
    }
    if (!any && !(last && n != 0 && endsInSpace(n - 1))) return;
    shaped_.clear();
    const RunStyle* style = nullptr;  // the run in force
    uint32_t runIndex = 0;
    // Ends the text before a line end, a page end or the paragraph's end:
    // its trailing spaces lose underline and strike. Answers whether it
    // left a run of its own open, after which the run in force is due
    // again.
    const auto bareTrailingBlanks = [&]() -> bool {
        if (style == nullptr || !(style->underline || style->strike)) return false;
        if (shaped_.empty() || shaped_.back().kind != Entry::Kind::Text) return false;
        Entry& text = shaped_.back();
        uint32_t spaces = 0;
        while (spaces < text.b && text_[text.a + text.b - 1 - spaces] == ' ') ++spaces;
        if (spaces == 0) return false;
        const Entry blanks{Entry::Kind::Text, text.a + text.b - spaces, spaces};
        text.b -= spaces;
        if (text.b == 0) shaped_.pop_back();
        RunStyle bare = *style;
        bare.underline = bare.strike = false;
        runs_.push_back(bare);
        style = &runs_[runIndex];  // runs_ may have moved
        shaped_.push_back({Entry::Kind::Run, static_cast<uint32_t>(runs_.size() - 1)});
        shaped_.push_back(blanks);
        return true;
    };
    for (size_t i = 0; i < n; ++i) {
        const Entry entry = entries_[i];
        switch (entry.kind) {
            case Entry::Kind::Run:
                shaped_.push_back(entry);
                style = &runs_[entry.a];
                runIndex = entry.a;
                break;
            case Entry::Kind::LineBreak:
            case Entry::Kind::PageBreak: {
                const bool bared = bareTrailingBlanks();
                shaped_.push_back(entry);
                if (bared && (i + 1 >= n || entries_[i + 1].kind != Entry::Kind::Run))
                    shaped_.push_back({Entry::Kind::Run, runIndex});
                break;
            }
            default: shaped_.push_back(entry); break;
        }
    }
    if (last) bareTrailingBlanks();
    entries_.swap(shaped_);
}

// ---- Tables -----------------------------------------------------------------

void DocumentLayer::FindTable() {
    table_.clear();
    if (tabs_.empty()) return;
    if (!kept_ && anyLineEnd_) return;  // joined lines are no rows
    std::vector<TableColumn> columns;
    bool lineHasTab = false;
    bool anyLine = false;
    for (const Entry& entry : entries_) {
        switch (entry.kind) {
            case Entry::Kind::Tab: {
                const HeldTab& tab = tabs_[entry.a];
                if (!tab.hasStop || tab.stop.fromBlanks || tab.blanks != 0) return;
                TableColumn column;
                column.position = tab.stop.position;
                column.kind = tab.stop.kind;
                column.alignChar = tab.stop.alignChar;
                if (std::find(columns.begin(), columns.end(), column) == columns.end())
                    columns.push_back(column);
                lineHasTab = true;
                anyLine = true;
                break;
            }
            case Entry::Kind::LineBreak:
            case Entry::Kind::PageBreak:
                if (!lineHasTab) return;
                lineHasTab = false;
                break;
            case Entry::Kind::Text:
            case Entry::Kind::Symbol: anyLine = true; break;
            default: break;
        }
    }
    if (!anyLine || !lineHasTab) return;
    std::sort(columns.begin(), columns.end(),
              [](const TableColumn& a, const TableColumn& b) { return a.position < b.position; });
    if (columns.front().position <= paragraph_.firstLineIndent) return;
    table_.push_back(TableColumn{paragraph_.firstLineIndent, TabStop::Kind::Left, 0});
    table_.insert(table_.end(), columns.begin(), columns.end());
}

}  // namespace fft::formats
