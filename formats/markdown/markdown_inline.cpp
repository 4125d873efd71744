#include "formats/markdown/markdown_inline.h"

namespace fft::formats {
namespace {

constexpr MarkdownMark kMarkOrder[] = {kMarkBold, kMarkStrike, kMarkUnderline, kMarkSuperscript,
                                       kMarkSubscript};

// A marker as CommonMark delimiters (bold and strike only) and as HTML.
struct MarkerText {
    std::string_view open, close, htmlOpen, htmlClose;
};
MarkerText MarkerOf(uint8_t mark) {
    switch (mark) {
        case kMarkBold: return {"**", "**", "<strong>", "</strong>"};
        case kMarkStrike: return {"~~", "~~", "<del>", "</del>"};
        case kMarkUnderline: return {"<u>", "</u>", "<u>", "</u>"};
        case kMarkSuperscript: return {"<sup>", "</sup>", "<sup>", "</sup>"};
        default: return {"<sub>", "</sub>", "<sub>", "</sub>"};
    }
}

// What CommonMark's flanking rules look at beside a delimiter.
enum class CharClass : uint8_t { Blank, Punctuation, Other };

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
    if (IsMarkdownBlank(c)) return CharClass::Blank;
    return IsPunctuation(c) ? CharClass::Punctuation : CharClass::Other;
}

// Characters that take a backslash wherever they stand. The pipe would
// split a table's cell, and after a line of pipes a paragraph's line could
// become a table's header.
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
        case '~':
        case '|': return true;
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

void AppendPageComment(std::string& out, uint32_t page) {
    out += "<!-- page ";
    out += std::to_string(page);
    out += " -->";
}

uint8_t MarkdownMarksOf(const RunStyle& style) {
    uint8_t marks = 0;
    if (style.bold) marks |= kMarkBold;
    if (style.strike) marks |= kMarkStrike;
    if (style.underline) marks |= kMarkUnderline;
    if (style.superscript) marks |= kMarkSuperscript;
    if (style.subscript) marks |= kMarkSubscript;
    return marks;
}

char32_t DecodeUtf8At(std::string_view text, size_t i, size_t& length) {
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

bool ShowsText(std::string_view text) {
    for (size_t i = 0, length = 0; i < text.size(); i += length) {
        if (!IsMarkdownBlank(DecodeUtf8At(text, i, length))) return true;
    }
    return false;
}

void MarkdownInline::Write(std::span<const MarkdownAtom> atoms, std::string_view text, bool last,
                           bool pageEndsLine, Position& at, std::string& out) {
    std::string& rendered = rendered_;
    std::vector<Token>& tokens = tokens_;
    std::vector<size_t>& open = open_;  // indexes in tokens of the open markers, outermost first
    rendered.clear();
    tokens.clear();
    open.clear();
    size_t blankBegin = std::string::npos;  // blanks waiting for the next text
    size_t blankKept = std::string::npos;   // where a page comment among them ends
    bool spaceDue = false;                  // a page comment came last: a blank follows it
    bool lineStart = at.lineStart;

    const auto blank = [&](std::string_view bytes) {
        if (blankBegin == std::string::npos) blankBegin = rendered.size();
        rendered.append(bytes);
        spaceDue = false;
    };
    const auto close = [&]() {
        const size_t index = open.back();
        open.pop_back();
        tokens[index].pair = tokens.size();
        tokens.push_back({Token::Kind::Close, tokens[index].mark, false, index});
    };
    const auto flushBlanks = [&](size_t end) {
        if (blankBegin == std::string::npos) return;
        if (end > blankBegin) tokens.push_back({Token::Kind::Blank, 0, false, 0, blankBegin, end});
        blankBegin = blankKept = std::string::npos;
    };
    // The comment among the blanks, one blank before it (unless the blanks
    // already end in one) and one after, unless other blanks follow.
    const auto comment = [&](uint32_t page) {
        if (blankBegin == std::string::npos ||
            (rendered.back() != ' ' && rendered.back() != '\t')) {
            blank(" ");
        }
        AppendPageComment(rendered, page);
        blankKept = rendered.size();
        spaceDue = true;
    };
    const auto word = [&](std::string_view bytes, uint8_t marks) {
        if (spaceDue) blank(" ");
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
            blankBegin = blankKept = std::string::npos;
            AppendEscaped(rendered, bytes, lineStart && !at.inCell);
            tokens.back().end = rendered.size();
        } else {
            // The blanks' bytes are in rendered already; their token
            // follows the closes, so they stand outside the markers.
            while (open.size() > keep) close();
            flushBlanks(rendered.size());
            for (const MarkdownMark mark : kMarkOrder) {
                if ((marks & mark) == 0 || (inForce & mark) != 0) continue;
                open.push_back(tokens.size());
                tokens.push_back({Token::Kind::Open, mark});
            }
            const size_t begin = rendered.size();
            AppendEscaped(rendered, bytes, lineStart && !at.inCell);
            tokens.push_back({Token::Kind::Text, 0, false, 0, begin, rendered.size()});
        }
        lineStart = false;
        for (const uint32_t page : deferred_) comment(page);
        deferred_.clear();
    };

    // A hard line break; none before the first text.
    const auto lineBreak = [&]() {
        if (at.wroteText || !tokens.empty()) {
            blank("\\\n");
            lineStart = true;
        }
    };

    for (const MarkdownAtom& atom : atoms) {
        switch (atom.kind) {
            case MarkdownAtom::Kind::Tab:
                if (lineStart) break;
                if (atom.length == 0) {
                    blank("\t");
                } else {
                    blank(std::string(atom.length, ' '));
                }
                break;
            case MarkdownAtom::Kind::LineBreak: lineBreak(); break;
            case MarkdownAtom::Kind::Page: {
                if (!lineStart) {
                    comment(atom.offset);
                    if (pageEndsLine) lineBreak();
                    break;
                }
                // At a line start the comment would open an HTML block: it
                // goes at the end of the line before, ahead of its hard
                // line break, or (when that line is written already) after
                // the next word.
                const size_t lineEnd =
                    blankBegin == std::string::npos ? std::string::npos : rendered.rfind("\\\n");
                if (lineEnd == std::string::npos || lineEnd < blankBegin) {
                    deferred_.push_back(atom.offset);
                    break;
                }
                std::string inserted = " ";
                AppendPageComment(inserted, atom.offset);
                rendered.insert(lineEnd, inserted);
                blankKept = lineEnd + inserted.size();
                break;
            }
            case MarkdownAtom::Kind::Text: {
                const std::string_view bytes = text.substr(atom.offset, atom.length);
                size_t i = 0;
                while (i < bytes.size()) {
                    size_t length = 1;
                    const auto lead = static_cast<unsigned char>(bytes[i]);
                    const char32_t c = lead < 0x80 ? lead : DecodeUtf8At(bytes, i, length);
                    if (IsMarkdownBlank(c)) {
                        // Spaces at a line start are left out; a no-break
                        // space is kept (CommonMark keeps it too).
                        if (!(lineStart && c == ' ')) blank(bytes.substr(i, length));
                        if (c != ' ') lineStart = false;
                        i += length;
                        continue;
                    }
                    size_t end = i + length;
                    while (end < bytes.size()) {
                        const auto next = static_cast<unsigned char>(bytes[end]);
                        if (next < 0x80) {
                            if (next == ' ' || next == '\t' || next == '\n') break;
                            ++end;
                            continue;
                        }
                        size_t n = 0;
                        if (IsMarkdownBlank(DecodeUtf8At(bytes, end, n))) break;
                        end += n;
                    }
                    word(bytes.substr(i, end - i), atom.marks);
                    i = end;
                }
                break;
            }
        }
    }
    while (!open.empty()) close();
    if (spaceDue && !last) blank(" ");  // the next piece's word is apart from the comment
    // Blanks at the content's end are dropped, but for a page comment
    // among them.
    flushBlanks(!last ? rendered.size() : blankKept == std::string::npos ? 0 : blankKept);

    // Delimiter runs CommonMark would not read as opening or closing make
    // their pair HTML.
    const auto before = [&](size_t index) {
        if (index == 0) return CharClass::Blank;
        const Token& token = tokens[index - 1];
        if (token.kind == Token::Kind::Open || token.kind == Token::Kind::Close) {
            return CharClass::Punctuation;
        }
        // The last character: back up over UTF-8 continuation bytes.
        size_t i = token.end - 1;
        while (i > token.begin && (static_cast<unsigned char>(rendered[i]) & 0xC0) == 0x80) --i;
        size_t length = 0;
        return ClassOf(DecodeUtf8At(rendered, i, length));
    };
    const auto after = [&](size_t index) {
        if (index + 1 >= tokens.size()) return CharClass::Blank;
        const Token& token = tokens[index + 1];
        if (token.kind == Token::Kind::Open || token.kind == Token::Kind::Close) {
            return CharClass::Punctuation;
        }
        size_t length = 0;
        return ClassOf(DecodeUtf8At(rendered, token.begin, length));
    };
    for (size_t index = 0; index < tokens.size(); ++index) {
        Token& token = tokens[index];
        if (token.kind != Token::Kind::Open ||
            (token.mark != kMarkBold && token.mark != kMarkStrike)) {
            continue;
        }
        const bool opens =
            !(after(index) == CharClass::Punctuation && before(index) == CharClass::Other);
        const size_t closeAt = token.pair;
        const bool closes =
            !(before(closeAt) == CharClass::Punctuation && after(closeAt) == CharClass::Other);
        if (!opens || !closes) token.html = tokens[closeAt].html = true;
    }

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
    if (last) deferred_.clear();
    at.lineStart = lineStart;
    at.wroteText = at.wroteText || !tokens.empty();
}

}  // namespace fft::formats
