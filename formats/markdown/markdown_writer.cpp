#include "formats/markdown/markdown_writer.h"

#include <algorithm>
#include <span>
#include <utility>

namespace fft::formats {
namespace {

// The delimiter row's cell of a column: aligned as its stop aligns.
std::string_view AlignmentOf(const TableColumn& column) {
    switch (column.kind) {
        case TabStop::Kind::Right:
        case TabStop::Kind::Decimal: return "---:";
        case TabStop::Kind::Centre: return ":---:";
        case TabStop::Kind::Left: break;
    }
    return "---";
}

}  // namespace

void MarkdownWriter::Emit(std::string_view bytes) {
    if (capture_ != nullptr) {
        capture_->append(bytes);
    } else {
        out_->Write(bytes);
    }
}

void MarkdownWriter::BlockStart() {
    if (anyBlock_) Emit("\n");
    anyBlock_ = true;
}

void MarkdownWriter::PageRule() {
    BlockStart();
    // Not ---: a file that begins with that line is front matter to many
    // site generators.
    Emit("***\n");
}

void MarkdownWriter::EndDocument() { EndTable(); }

void MarkdownWriter::PageBreak(uint32_t number) {
    if (inParagraph_) {
        const Atom page{Atom::Kind::Page, marks_, number};
        if (rows_) {
            RowEnd(&page);
        } else {
            Held(page);
        }
        return;
    }
    PageBreakBetween(number);
}

void MarkdownWriter::PageBreakBetween(uint32_t number) {
    if (held_ || tableOpen_) {
        // The next paragraph may be the table's next row.
        pendingPages_.push_back(number);
        return;
    }
    PageRule();
}

void MarkdownWriter::StartParagraph(const ParagraphStyle& style) {
    columns_.assign(style.table.begin(), style.table.end());
    // A paragraph that is no row of the table ends it, but one with
    // nothing to show does not (Markdown has no empty paragraph): it
    // decides when its first piece is written.
    endsTable_ = (held_ || tableOpen_ || !pendingPages_.empty()) && columns_ != tableColumns_;
    if (endsTable_ && !columns_.empty()) EndTable();
    rows_ = !columns_.empty();
    if (rows_) tableColumns_ = columns_;
    inParagraph_ = true;
    kept_ = style.lines == ParagraphStyle::Lines::Kept;
    started_ = false;
    code_ = false;
    atLineStart_ = true;
    reopen_ = false;
    position_ = {};
    marks_ = 0;
    atoms_.clear();
    text_.clear();
}

void MarkdownWriter::EndParagraph() {
    if (rows_) {
        RowEnd(nullptr);
    } else {
        Flush(true);
    }
    inParagraph_ = false;
}

void MarkdownWriter::StartRun(const RunStyle& style) { marks_ = MarkdownMarksOf(style); }

void MarkdownWriter::Held(Atom atom) {
    if (rows_) {
        if (atom.kind == Atom::Kind::LineBreak) {
            RowEnd(nullptr);
            return;
        }
        // A second row: the first is the header of a table.
        if (held_ && !tableOpen_) OpenTable();
    }
    atoms_.push_back(atom);
    if (text_.size() + atoms_.size() * sizeof(Atom) >= kMaxHeldBytes) Overflowed();
}

void MarkdownWriter::Overflowed() {
    if (rows_) {
        // No row is cut in two: the table ends before this one, which
        // begins an ordinary paragraph.
        rows_ = false;
        EndTable();
    }
    Flush(false);
}

void MarkdownWriter::Text(std::string_view utf8) {
    if (!atoms_.empty()) {
        Atom& back = atoms_.back();
        if (back.kind == Atom::Kind::Text && back.marks == marks_ &&
            back.offset + back.length == text_.size()) {
            text_.append(utf8);
            back.length += static_cast<uint32_t>(utf8.size());
            if (text_.size() + atoms_.size() * sizeof(Atom) >= kMaxHeldBytes) Overflowed();
            return;
        }
    }
    const auto offset = static_cast<uint32_t>(text_.size());
    text_.append(utf8);
    Held({Atom::Kind::Text, marks_, offset, static_cast<uint32_t>(utf8.size())});
}

void MarkdownWriter::Tab(const TabTarget& target) {
    // In a table's row, the column whose stop the tab reaches (0: none).
    uint32_t column = 0;
    if (rows_ && target.blanks == 0 && target.stop != nullptr) {
        for (size_t k = 1; k < columns_.size(); ++k) {
            if (columns_[k].position == target.stop->position) column = static_cast<uint32_t>(k);
        }
    }
    Held({Atom::Kind::Tab, marks_, column, target.blanks});
}

void MarkdownWriter::LineBreak() { Held({Atom::Kind::LineBreak, marks_}); }

bool MarkdownWriter::CodeLike() const {
    if (!kept_) return false;
    bool lineStart = true;
    for (const Atom& atom : atoms_) {
        switch (atom.kind) {
            case Atom::Kind::Tab:
                // A tab of the document anywhere; blanks that align text
                // only at a line start (between words they may be two
                // spaces after a sentence).
                if (atom.length == 0 || lineStart) return true;
                continue;
            case Atom::Kind::LineBreak:
            case Atom::Kind::Page: lineStart = true; continue;
            case Atom::Kind::Text:
                if (lineStart && atom.length != 0) {
                    size_t length = 0;
                    if (IsMarkdownBlank(DecodeUtf8At(
                            std::string_view(text_).substr(atom.offset, atom.length), 0, length))) {
                        return true;
                    }
                }
                lineStart = false;
                continue;
        }
    }
    return false;
}

void MarkdownWriter::Flush(bool last) {
    if (!inParagraph_) return;
    if (!started_) {
        // Nothing but blanks: no block at all.
        const bool visible = std::any_of(atoms_.begin(), atoms_.end(), [&](const Atom& atom) {
            return atom.kind == Atom::Kind::Text &&
                   ShowsText(std::string_view(text_).substr(atom.offset, atom.length));
        });
        if (!visible) {
            if (!last) return;
            // No paragraph to hold them: its page ends stand between
            // paragraphs.
            for (const Atom& atom : atoms_) {
                if (atom.kind == Atom::Kind::Page) PageBreakBetween(atom.offset);
            }
            atoms_.clear();
            text_.clear();
            return;
        }
        if (endsTable_) EndTable();
        code_ = CodeLike();
        BlockStart();
        started_ = true;
        if (code_) {
            // Longer than any run of backticks inside, so none closes it.
            size_t longest = 0;
            for (size_t i = 0, run = 0; i < text_.size(); ++i) {
                run = text_[i] == '`' ? run + 1 : 0;
                longest = std::max(longest, run);
            }
            fence_.assign(std::max<size_t>(3, longest + 1), '`');
            fence_ += '\n';
            Emit(fence_);
        }
    }
    if (code_) {
        WriteCode(last);
    } else {
        WriteProse(last);
    }
}

void MarkdownWriter::WriteCode(bool last) {
    // A line break that ends the paragraph is no line of the block; one at
    // the end of a piece may be that one, so it waits for the next.
    Atom kept{};
    bool keep = false;
    if (!atoms_.empty() && atoms_.back().kind == Atom::Kind::LineBreak) {
        kept = atoms_.back();
        keep = !last;
        atoms_.pop_back();
    }
    std::string& out = out_text_;
    out.clear();
    for (const Atom& atom : atoms_) {
        if (atom.kind == Atom::Kind::Page) {
            // The comment cannot stand inside the block: it closes, the
            // comment is a block of its own, and the next line opens it
            // again.
            if (!reopen_) {
                if (!atLineStart_) out += '\n';
                out += fence_;
            }
            out += '\n';
            AppendPageComment(out, atom.offset);
            out += '\n';
            reopen_ = true;
            atLineStart_ = true;
            continue;
        }
        if (reopen_) {
            out += '\n';
            out += fence_;
            reopen_ = false;
        }
        switch (atom.kind) {
            case Atom::Kind::Text: out.append(text_, atom.offset, atom.length); break;
            case Atom::Kind::Tab:
                if (atom.length == 0) {
                    out += '\t';
                } else {
                    out.append(atom.length, ' ');
                }
                break;
            case Atom::Kind::LineBreak: out += '\n'; break;
            case Atom::Kind::Page: break;
        }
        atLineStart_ = atom.kind == Atom::Kind::LineBreak;
    }
    atoms_.clear();
    text_.clear();
    if (keep) atoms_.push_back(kept);
    if (last && !reopen_) {
        if (!atLineStart_) out += '\n';
        out += fence_;
    }
    Emit(out);
}

void MarkdownWriter::WriteProse(bool last) {
    // A piece of a long paragraph ends at its last blank: the word after it
    // waits for the next piece, so no marker closes and opens again inside
    // a word (`**wo****rd**` reads as nothing certain).
    std::vector<Atom> carried;
    std::string carriedText;
    if (!last) {
        for (size_t k = atoms_.size(); k-- > 0;) {
            Atom& atom = atoms_[k];
            size_t cut = 0;
            if (atom.kind == Atom::Kind::Text) {
                const size_t space =
                    std::string_view(text_).substr(atom.offset, atom.length).rfind(' ');
                if (space == std::string_view::npos) continue;
                cut = space + 1;
            }
            // A word that long (no blank in half the held bytes) is cut
            // where the piece ends, or every byte after it would look for
            // a blank again.
            size_t carriedBytes = atom.kind == Atom::Kind::Text ? atom.length - cut : 0;
            for (size_t later = k + 1; later < atoms_.size(); ++later) {
                if (atoms_[later].kind == Atom::Kind::Text) carriedBytes += atoms_[later].length;
            }
            if (carriedBytes > kMaxHeldBytes / 2) break;
            if (atom.kind == Atom::Kind::Text && cut < atom.length) {
                carried.push_back(
                    {Atom::Kind::Text, atom.marks, 0, static_cast<uint32_t>(atom.length - cut)});
                carriedText.append(text_, atom.offset + cut, atom.length - cut);
                atom.length = static_cast<uint32_t>(cut);
            }
            for (size_t later = k + 1; later < atoms_.size(); ++later) {
                Atom moved = atoms_[later];
                if (moved.kind == Atom::Kind::Text) {
                    carriedText.append(text_, moved.offset, moved.length);
                    moved.offset = static_cast<uint32_t>(carriedText.size() - moved.length);
                }
                carried.push_back(moved);
            }
            atoms_.resize(k + 1);
            break;
        }
    }
    std::string& out = out_text_;
    out.clear();
    inline_.Write(atoms_, text_, last, kept_, position_, out);
    if (last) out += '\n';
    Emit(out);
    atoms_.swap(carried);
    text_.swap(carriedText);
}

void MarkdownWriter::AppendRow(std::string& line) {
    // The atoms of each cell, [first, second) in atoms_: a tab that reaches
    // a later column ends the cell (the columns between are empty cells),
    // any other is a blank in it.
    std::vector<std::pair<size_t, size_t>>& cells = cells_;
    cells.clear();
    size_t begin = 0;
    for (size_t i = 0; i < atoms_.size(); ++i) {
        const Atom& atom = atoms_[i];
        if (atom.kind != Atom::Kind::Tab || atom.offset <= cells.size()) continue;
        cells.emplace_back(begin, i);
        while (cells.size() < atom.offset) cells.emplace_back(i, i);
        begin = i + 1;
    }
    cells.emplace_back(begin, atoms_.size());
    cells.resize(std::max(cells.size(), tableColumns_.size()), {atoms_.size(), atoms_.size()});

    line += '|';
    for (size_t k = 0; k < tableColumns_.size(); ++k) {
        line += ' ';
        const size_t before = line.size();
        if (k == 0) {
            for (const uint32_t page : pendingPages_) {
                AppendPageComment(line, page);
                line += ' ';
            }
            pendingPages_.clear();
        }
        MarkdownInline::Position at;
        at.inCell = true;
        inline_.Write(std::span(atoms_).subspan(cells[k].first, cells[k].second - cells[k].first),
                      text_, true, false, at, line);
        if (line.size() != before) line += ' ';
        line += '|';
    }
    line += '\n';
}

void MarkdownWriter::RowEnd(const Atom* end) {
    if (!atoms_.empty()) {
        if (tableOpen_) {
            std::string& line = out_text_;
            line.clear();
            AppendRow(line);
            Emit(line);
        } else {
            // The first row: the header of a table if a second comes, else
            // a paragraph of its own.
            heldRow_.clear();
            AppendRow(heldRow_);
            heldBlock_.clear();
            const bool anyBlock = anyBlock_;
            anyBlock_ = false;
            capture_ = &heldBlock_;
            started_ = false;
            position_ = {};
            Flush(true);
            capture_ = nullptr;
            anyBlock_ = anyBlock;
            started_ = false;
            held_ = true;
        }
        atoms_.clear();
        text_.clear();
    }
    if (end != nullptr) pendingPages_.push_back(end->offset);
}

void MarkdownWriter::OpenTable() {
    BlockStart();
    Emit(heldRow_);
    std::string& line = out_text_;
    line = "|";
    for (const TableColumn& column : tableColumns_) {
        line += ' ';
        line += AlignmentOf(column);
        line += " |";
    }
    line += '\n';
    Emit(line);
    tableOpen_ = true;
    held_ = false;
}

void MarkdownWriter::EndTable() {
    if (held_ && !heldBlock_.empty()) {
        BlockStart();
        Emit(heldBlock_);
    }
    held_ = false;
    tableOpen_ = false;
    endsTable_ = false;
    tableColumns_.clear();
    for (size_t i = 0; i < pendingPages_.size(); ++i) PageRule();
    pendingPages_.clear();
}

}  // namespace fft::formats
