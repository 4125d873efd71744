#include "formats/markdown/markdown_writer.h"

#include <algorithm>

namespace fft::formats {
namespace {

// The emphasis a run can carry, as bits; markers open in this order.
enum Mark : uint8_t {
    kBold = 1,
    kStrike = 2,
    kUnderline = 4,
    kSuperscript = 8,
    kSubscript = 16,
};
constexpr Mark kMarkOrder[] = {kBold, kStrike, kUnderline, kSuperscript, kSubscript};

uint8_t MarksOf(const RunStyle& style) {
    uint8_t marks = 0;
    if (style.bold) marks |= kBold;
    if (style.strike) marks |= kStrike;
    if (style.underline) marks |= kUnderline;
    if (style.superscript) marks |= kSuperscript;
    if (style.subscript) marks |= kSubscript;
    return marks;
}

// A marker as CommonMark delimiters (bold and strike only) and as HTML.
struct MarkerText {
    std::string_view open, close, htmlOpen, htmlClose;
};
MarkerText MarkerOf(uint8_t mark) {
    switch (mark) {
        case kBold: return {"**", "**", "<strong>", "</strong>"};
        case kStrike: return {"~~", "~~", "<del>", "</del>"};
        case kUnderline: return {"<u>", "</u>", "<u>", "</u>"};
        case kSuperscript: return {"<sup>", "</sup>", "<sup>", "</sup>"};
        default: return {"<sub>", "</sub>", "<sub>", "</sub>"};
    }
}

// What CommonMark's flanking rules look at beside a delimiter.
enum class CharClass : uint8_t { Blank, Punctuation, Other };

// The code point starting at text[i], and its length in bytes. The layer
// hands valid UTF-8; a stray byte counts as one character.
char32_t Decode(std::string_view text, size_t i, size_t& length) {
    const auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    size_t n = lead < 0x80 ? 1 : lead >> 5 == 6 ? 2 : lead >> 4 == 14 ? 3 : lead >> 3 == 30 ? 4 : 1;
    if (i + n > text.size()) n = 1;
    length = n;
    if (n == 1) return lead;
    char32_t cp = lead & (0x7F >> n);
    for (size_t k = 1; k < n; ++k) cp = (cp << 6) | (byte(i + k) & 0x3F);
    return cp;
}

// Unicode whitespace as CommonMark counts it (the Zs spaces among them).
bool IsBlank(char32_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == 0xA0 || c == 0x1680 ||
           (c >= 0x2000 && c <= 0x200A) || c == 0x202F || c == 0x205F || c == 0x3000;
}

// ASCII punctuation, and beyond ASCII generously: the Latin-1 signs and
// the general punctuation and symbol blocks. Calling a letter punctuation
// only makes a marker take its HTML form; the reverse would show `**`.
bool IsPunctuation(char32_t c) {
    if (c < 0x80) {
        return (c >= 0x21 && c <= 0x2F) || (c >= 0x3A && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
               (c >= 0x7B && c <= 0x7E);
    }
    return (c >= 0xA1 && c <= 0xBF) || c == 0xD7 || c == 0xF7 || (c >= 0x2010 && c <= 0x2BFF) ||
           (c >= 0x3001 && c <= 0x303F);
}

CharClass ClassOf(char32_t c) {
    if (IsBlank(c)) return CharClass::Blank;
    return IsPunctuation(c) ? CharClass::Punctuation : CharClass::Other;
}

// Characters that take a backslash wherever they stand.
bool InlineSpecial(char c) {
    switch (c) {
        case '\\':
        case '`':
        case '*':
        case '_':
        case '[':
        case ']':
        case '<':
        case '>':
        case '&':
        case '~': return true;
        default: return false;
    }
}

// Appends text to out with the backslashes it needs; lineStart says it is
// the first text of its line.
void AppendEscaped(std::string& out, std::string_view text, bool lineStart) {
    size_t i = 0;
    if (lineStart && !text.empty()) {
        const char first = text[0];
        if (first == '#' || first == '-' || first == '+' || first == '=') {
            out += '\\';
        } else if (first >= '0' && first <= '9') {
            // Leading digits then . or ): an ordered list item.
            size_t digits = 0;
            while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
            if (digits < text.size() && (text[digits] == '.' || text[digits] == ')')) {
                out.append(text.substr(0, digits));
                out += '\\';
                i = digits;
            }
        }
    }
    for (; i < text.size(); ++i) {
        if (InlineSpecial(text[i])) out += '\\';
        out += text[i];
    }
}

}  // namespace

void MarkdownWriter::BlockStart() {
    if (anyBlock_) out_->Put('\n');
    anyBlock_ = true;
}

void MarkdownWriter::EndDocument() {}

void MarkdownWriter::PageBreak(uint32_t /*number*/) {
    BlockStart();
    // Not ---: a file that begins with that line is front matter to many
    // site generators.
    out_->Write("***\n");
}

void MarkdownWriter::StartParagraph(const ParagraphStyle& /*style*/) {
    inParagraph_ = true;
    started_ = false;
    code_ = false;
    lineStart_ = true;
    atLineStart_ = true;
    wroteText_ = false;
    marks_ = 0;
    atoms_.clear();
    text_.clear();
}

void MarkdownWriter::EndParagraph() {
    Flush(true);
    inParagraph_ = false;
}

void MarkdownWriter::StartRun(const RunStyle& style) { marks_ = MarksOf(style); }

void MarkdownWriter::Held(Atom atom) {
    atoms_.push_back(atom);
    if (text_.size() + atoms_.size() * sizeof(Atom) >= kMaxHeldBytes) Flush(false);
}

void MarkdownWriter::Text(std::string_view utf8) {
    if (!atoms_.empty()) {
        Atom& back = atoms_.back();
        if (back.kind == Atom::Kind::Text && back.marks == marks_ &&
            back.offset + back.length == text_.size()) {
            text_.append(utf8);
            back.length += static_cast<uint32_t>(utf8.size());
            if (text_.size() + atoms_.size() * sizeof(Atom) >= kMaxHeldBytes) Flush(false);
            return;
        }
    }
    const auto offset = static_cast<uint32_t>(text_.size());
    text_.append(utf8);
    Held({Atom::Kind::Text, marks_, offset, static_cast<uint32_t>(utf8.size())});
}

void MarkdownWriter::Tab(const TabTarget& /*target*/) { Held({Atom::Kind::Tab, marks_}); }

void MarkdownWriter::LineBreak() { Held({Atom::Kind::LineBreak, marks_}); }

bool MarkdownWriter::CodeLike() const {
    if (lineEnds_ != LineEnds::Newline) return false;
    bool lineStart = true;
    for (const Atom& atom : atoms_) {
        switch (atom.kind) {
            case Atom::Kind::Tab: return true;
            case Atom::Kind::LineBreak: lineStart = true; continue;
            case Atom::Kind::Text:
                if (lineStart && atom.length != 0) {
                    size_t length = 0;
                    if (IsBlank(Decode(std::string_view(text_).substr(atom.offset, atom.length), 0,
                                       length))) {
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
            if (atom.kind != Atom::Kind::Text) return false;
            const std::string_view text = std::string_view(text_).substr(atom.offset, atom.length);
            for (size_t i = 0, length = 0; i < text.size(); i += length) {
                if (!IsBlank(Decode(text, i, length))) return true;
            }
            return false;
        });
        if (!visible) {
            if (last) atoms_.clear(), text_.clear();
            return;
        }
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
            out_->Write(fence_);
            out_->Put('\n');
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
    for (const Atom& atom : atoms_) {
        switch (atom.kind) {
            case Atom::Kind::Text:
                out_->Write(std::string_view(text_).substr(atom.offset, atom.length));
                break;
            case Atom::Kind::Tab: out_->Put('\t'); break;
            case Atom::Kind::LineBreak: out_->Put('\n'); break;
        }
        atLineStart_ = atom.kind == Atom::Kind::LineBreak;
    }
    atoms_.clear();
    text_.clear();
    if (keep) {
        atoms_.push_back(kept);
        return;
    }
    if (last) {
        if (!atLineStart_) out_->Put('\n');
        out_->Write(fence_);
        out_->Put('\n');
    }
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
            size_t cut = atom.length;
            if (atom.kind == Atom::Kind::Text) {
                const size_t space =
                    std::string_view(text_).substr(atom.offset, atom.length).rfind(' ');
                if (space == std::string_view::npos) continue;
                cut = space + 1;
            }
            // A word that long (no blank in half the held bytes) is cut
            // where the piece ends, or every byte after it would look for
            // a blank again.
            size_t carriedBytes = atom.length - cut;
            for (size_t later = k + 1; later < atoms_.size(); ++later) {
                carriedBytes += atoms_[later].length;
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

    std::string& rendered = rendered_;
    std::vector<Token>& tokens = tokens_;
    std::vector<size_t>& open = open_;  // indexes in tokens of the open markers, outermost first
    rendered.clear();
    tokens.clear();
    open.clear();
    size_t blankBegin = std::string::npos;  // blanks waiting for the next text
    bool lineStart = lineStart_;

    const auto blank = [&](std::string_view bytes) {
        if (blankBegin == std::string::npos) blankBegin = rendered.size();
        rendered.append(bytes);
    };
    const auto close = [&]() {
        const size_t at = open.back();
        open.pop_back();
        tokens[at].pair = tokens.size();
        tokens.push_back({Token::Kind::Close, tokens[at].mark, false, at});
    };
    const auto flushBlanks = [&]() {
        if (blankBegin == std::string::npos) return;
        tokens.push_back({Token::Kind::Blank, 0, false, 0, blankBegin, rendered.size()});
        blankBegin = std::string::npos;
    };
    const auto word = [&](std::string_view text, uint8_t marks) {
        // Markers not in force any more close, from the innermost, down to
        // the outermost of them; the blanks before the word go outside.
        size_t keep = 0;
        uint8_t inForce = 0;
        while (keep < open.size() && (marks & tokens[open[keep]].mark) != 0) {
            inForce |= tokens[open[keep]].mark;
            ++keep;
        }
        if (keep == open.size() && inForce == marks && !tokens.empty() &&
            tokens.back().kind == Token::Kind::Text) {
            // No marker opens or closes: the blanks and the word join the
            // text before them (their bytes follow it in rendered).
            blankBegin = std::string::npos;
            AppendEscaped(rendered, text, lineStart);
            tokens.back().end = rendered.size();
            lineStart = false;
            return;
        }
        // The blanks' bytes are in rendered already; their token follows
        // the closes, so they stand outside the markers.
        while (open.size() > keep) close();
        flushBlanks();
        for (const Mark mark : kMarkOrder) {
            if ((marks & mark) == 0 || (inForce & mark) != 0) continue;
            open.push_back(tokens.size());
            tokens.push_back({Token::Kind::Open, mark});
        }
        const size_t begin = rendered.size();
        AppendEscaped(rendered, text, lineStart);
        tokens.push_back({Token::Kind::Text, 0, false, 0, begin, rendered.size()});
        lineStart = false;
    };

    for (const Atom& atom : atoms_) {
        switch (atom.kind) {
            case Atom::Kind::Tab:
                if (!lineStart) blank("\t");
                break;
            case Atom::Kind::LineBreak:
                // A hard line break; none before the first text.
                if (wroteText_ || !tokens.empty()) {
                    blank("\\\n");
                    lineStart = true;
                }
                break;
            case Atom::Kind::Text: {
                const std::string_view text =
                    std::string_view(text_).substr(atom.offset, atom.length);
                size_t i = 0;
                while (i < text.size()) {
                    size_t length = 1;
                    const auto lead = static_cast<unsigned char>(text[i]);
                    const char32_t c = lead < 0x80 ? lead : Decode(text, i, length);
                    if (IsBlank(c)) {
                        // Spaces at a line start are left out; a no-break
                        // space is kept (CommonMark keeps it too).
                        if (!(lineStart && c == ' ')) blank(text.substr(i, length));
                        if (c != ' ') lineStart = false;
                        i += length;
                        continue;
                    }
                    size_t end = i + length;
                    while (end < text.size()) {
                        const auto byte = static_cast<unsigned char>(text[end]);
                        if (byte < 0x80) {
                            if (byte == ' ' || byte == '\t' || byte == '\n') break;
                            ++end;
                            continue;
                        }
                        size_t next = 0;
                        if (IsBlank(Decode(text, end, next))) break;
                        end += next;
                    }
                    word(text.substr(i, end - i), atom.marks);
                    i = end;
                }
                break;
            }
        }
    }
    while (!open.empty()) close();
    if (!last) flushBlanks();  // blanks at the paragraph's end are dropped

    // Delimiter runs CommonMark would not read as opening or closing make
    // their pair HTML.
    const auto before = [&](size_t at) {
        if (at == 0) return CharClass::Blank;
        const Token& token = tokens[at - 1];
        if (token.kind == Token::Kind::Open || token.kind == Token::Kind::Close) {
            return CharClass::Punctuation;
        }
        // The last character: back up over UTF-8 continuation bytes.
        size_t i = token.end - 1;
        while (i > token.begin && (static_cast<unsigned char>(rendered[i]) & 0xC0) == 0x80) --i;
        size_t length = 0;
        return ClassOf(Decode(rendered, i, length));
    };
    const auto after = [&](size_t at) {
        if (at + 1 >= tokens.size()) return CharClass::Blank;
        const Token& token = tokens[at + 1];
        if (token.kind == Token::Kind::Open || token.kind == Token::Kind::Close) {
            return CharClass::Punctuation;
        }
        size_t length = 0;
        return ClassOf(Decode(rendered, token.begin, length));
    };
    for (size_t at = 0; at < tokens.size(); ++at) {
        Token& token = tokens[at];
        if (token.kind != Token::Kind::Open || (token.mark != kBold && token.mark != kStrike)) {
            continue;
        }
        const bool opens = !(after(at) == CharClass::Punctuation && before(at) == CharClass::Other);
        const size_t closeAt = token.pair;
        const bool closes =
            !(before(closeAt) == CharClass::Punctuation && after(closeAt) == CharClass::Other);
        if (!opens || !closes) token.html = tokens[closeAt].html = true;
    }

    std::string& out = out_text_;
    out.clear();
    for (const Token& token : tokens) {
        switch (token.kind) {
            case Token::Kind::Text:
            case Token::Kind::Blank:
                out.append(rendered, token.begin, token.end - token.begin);
                break;
            case Token::Kind::Open: {
                const MarkerText marker = MarkerOf(token.mark);
                out += token.html ? marker.htmlOpen : marker.open;
                break;
            }
            case Token::Kind::Close: {
                const MarkerText marker = MarkerOf(token.mark);
                out += token.html ? marker.htmlClose : marker.close;
                break;
            }
        }
    }
    if (last) out += '\n';
    out_->Write(out);
    lineStart_ = lineStart;
    wroteText_ = wroteText_ || !tokens.empty();
    atoms_.swap(carried);
    text_.swap(carriedText);
}

}  // namespace fft::formats
