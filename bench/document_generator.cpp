// The pieces, their probabilities and the order of the random draws follow
// documents.py line by line; a change to one is a change to both.
#include "document_generator.h"

#include <array>
#include <string>
#include <string_view>

namespace bench {
namespace {

using Bytes = std::vector<uint8_t>;

// The seeded splitmix64 generator of documents.Random.
class Random {
   public:
    explicit Random(uint64_t seed) : state_(seed) {}
    // Each call moves the state on by exactly one step, so the number of calls made so far fixes
    // every later value. The arithmetic relies on unsigned 64-bit wraparound.
    uint64_t Next() {
        state_ += 0x9E3779B97F4A7C15u;
        uint64_t z = state_;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9u;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBu;
        return z ^ (z >> 31);
    }
    // Keeps the top 53 bits and scales them by 2^-53, so the result can be 0 but is always below
    // 1.
    double Real() { return static_cast<double>(Next() >> 11) * (1.0 / 9007199254740992.0); }
    // The stop is exclusive and must be greater than the start, or the modulo divides by zero:
    // Range(4, 18) gives 4 to 17.
    uint64_t Range(uint64_t start, uint64_t stop) { return start + Next() % (stop - start); }
    template <typename T, size_t N>
    const T& Choice(const std::array<T, N>& items) {
        return items[Next() % N];
    }

   private:
    uint64_t state_;
};

constexpr uint8_t kTab = 0x05;
constexpr uint8_t kRequiredNewLine = 0x06;
constexpr uint8_t kSuperscript = 0x09;
constexpr uint8_t kCarriageReturn = 0x0D;
constexpr uint8_t kLineEnd = 0x15;
constexpr uint8_t kSubscript = 0x38;
constexpr uint8_t kIndentTab = 0x39;
constexpr uint8_t kPageEnd = 0x3A;
constexpr uint8_t kSpace = 0x40;
constexpr uint8_t kRequiredSpace = 0x41;
constexpr uint8_t kRequiredHyphen = 0x60;
constexpr uint8_t kSyllableHyphen = 0xCA;
constexpr uint8_t kNumericSpace = 0xE1;

// In these sequences the third byte counts itself and everything after it: 0x02 covers itself and
// 0x8A, 0x04 covers itself and three more bytes. It must change with the length of the sequence.
const Bytes kEmphasisOn{0x2B, 0xD1, 0x02, 0x8A};
const Bytes kEmphasisOff{0x2B, 0xD1, 0x02, 0x8E};
const Bytes kUnderscoreOn{0x2B, 0xD4, 0x04, 0x0A, 0x00, 0x00};
const Bytes kUnderscoreOff{0x2B, 0xD4, 0x02, 0x0E};
const Bytes kJustifiedOn{0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64};
const Bytes kJustifiedOff{0x2B, 0xD2, 0x04, 0x0D, 0x00, 0x64};

constexpr std::array<std::string_view, 81> kWords{
    "the",        "of",       "and",      "to",        "in",        "is",      "that",
    "for",        "it",       "as",       "with",      "was",       "on",      "be",
    "by",         "this",     "are",      "from",      "at",        "or",      "an",
    "have",       "not",      "which",    "but",       "all",       "were",    "when",
    "we",         "there",    "can",      "more",      "if",        "will",    "one",
    "been",       "letter",   "report",   "account",   "invoice",   "meeting", "committee",
    "department", "quarter",  "budget",   "figures",   "shipment",  "order",   "customer",
    "supplier",   "delivery", "contract", "agreement", "schedule",  "minutes", "review",
    "summary",    "attached", "enclosed", "regards",   "sincerely", "please",  "note",
    "request",    "reply",    "period",   "total",     "amount",    "balance", "payment",
    "office",     "branch",   "manager",  "director",  "section",   "page",    "table",
    "item",       "price",    "quantity", "terms"};

// café, Müller, Straße, résumé, naïve, Zürich, São, Ærø in code page 037.
constexpr std::array<std::string_view, 8> kAccented{"\x83\x81\x86\x51",
                                                    "\xD4\xDC\x93\x93\x85\x99",
                                                    "\xE2\xA3\x99\x81\x59\x85",
                                                    "\x99\x51\xA2\xA4\x94\x51",
                                                    "\x95\x81\x57\xA5\x85",
                                                    "\xE9\xDC\x99\x89\x83\x88",
                                                    "\xE2\x46\x96",
                                                    "\x9E\x99\x70"};
// Repeated entries act as weights: a period comes up three times in seven, a comma twice.
constexpr std::array<char, 7> kPunctuation{'.', '.', '.', ',', ',', ';', ':'};
constexpr std::array<uint16_t, 4> kTopTabStops{6, 16, 32, 48};
constexpr std::array<uint16_t, 3> kTableTabStops{8, 24, 40};
// The second value is an exclusive stop, so widths run from 60 to 80.
constexpr uint64_t kLineWidthMin = 60, kLineWidthStop = 81;

// Code page 037 for printable ASCII, 0x20 to 0x7E.
constexpr std::array<uint8_t, 95> kCp037{
    0x40, 0x5A, 0x7F, 0x7B, 0x5B, 0x6C, 0x50, 0x7D, 0x4D, 0x5D, 0x5C, 0x4E, 0x6B, 0x60, 0x4B, 0x61,
    0xF0, 0xF1, 0xF2, 0xF3, 0xF4, 0xF5, 0xF6, 0xF7, 0xF8, 0xF9, 0x7A, 0x5E, 0x4C, 0x7E, 0x6E, 0x6F,
    0x7C, 0xC1, 0xC2, 0xC3, 0xC4, 0xC5, 0xC6, 0xC7, 0xC8, 0xC9, 0xD1, 0xD2, 0xD3, 0xD4, 0xD5, 0xD6,
    0xD7, 0xD8, 0xD9, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE7, 0xE8, 0xE9, 0xBA, 0xE0, 0xBB, 0xB0, 0x6D,
    0x79, 0x81, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x91, 0x92, 0x93, 0x94, 0x95, 0x96,
    0x97, 0x98, 0x99, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xC0, 0x4F, 0xD0, 0xA1};

// Returns the target so that appends can be chained. The two vectors must be different objects,
// since inserting a vector's own range into itself is not allowed.
Bytes& operator+=(Bytes& out, const Bytes& more) {
    out.insert(out.end(), more.begin(), more.end());
    return out;
}
Bytes& operator+=(Bytes& out, uint8_t byte) {
    out.push_back(byte);
    return out;
}

// ASCII text in code page 037.
Bytes Text(std::string_view ascii) {
    Bytes out;
    // Only characters from 0x20 to 0x7E have an entry: 'a' (0x61) uses index 65 and becomes 0x81.
    // Anything else would index outside the table.
    for (char c : ascii) out.push_back(kCp037[static_cast<unsigned char>(c) - 0x20]);
    return out;
}
// For bytes that are already in code page 037 and must not be translated again.
Bytes Raw(std::string_view ebcdic) { return Bytes(ebcdic.begin(), ebcdic.end()); }

// The height goes out high byte first, so 120 becomes 0x00 0x78.
Bytes Font(uint8_t id, uint16_t height) {
    return {0x2B,
            0xD1,
            0x07,
            0x05,
            0x00,
            id,
            static_cast<uint8_t>(height >> 8),
            static_cast<uint8_t>(height & 0xFF),
            0x00};
}
Bytes LineSpacing(uint16_t height) {
    return {0x2B,
            0xD2,
            0x04,
            0x15,
            static_cast<uint8_t>(height >> 8),
            static_cast<uint8_t>(height & 0xFF)};
}
// The length byte covers itself, the two bytes after it and three bytes per stop, so four stops
// give 15. It has to fit in one byte, which limits N to 84.
template <size_t N>
Bytes TabStops(const std::array<uint16_t, N>& columns) {
    Bytes out{0x2B, 0xD2, static_cast<uint8_t>(2 + 1 + 3 * N), 0x01, 0x00};
    for (uint16_t c : columns) {
        out += Bytes{0x00, static_cast<uint8_t>(c >> 8), static_cast<uint8_t>(c & 0xFF)};
    }
    return out;
}

// Values run from 1 to 249999. From 1000 up, the thousands are split off with a numeric space and
// the rest is padded to three digits, so 12045 becomes 12, the space byte, then 045.
Bytes Number(Random& rng) {
    const uint64_t value = rng.Range(1, 250000);
    if (value < 1000) return Text(std::to_string(value));
    std::string low = std::to_string(value % 1000);
    low.insert(0, 3 - low.size(), '0');
    Bytes out = Text(std::to_string(value / 1000));
    out += kNumericSpace;
    return out += Text(low);
}

// The thresholds are cumulative: 3% accented words, 5% numbers, 4% capitalized words, and
// lowercase words for the rest. Every branch takes exactly one more draw after the roll.
Bytes Word(Random& rng) {
    const double roll = rng.Real();
    if (roll < 0.03) return Raw(rng.Choice(kAccented));
    if (roll < 0.08) return Number(rng);
    std::string w(rng.Choice(kWords));
    // Works on ASCII before translation, and needs every entry of kWords to start with a lowercase
    // letter.
    if (roll < 0.12) w[0] = static_cast<char>(w[0] - 'a' + 'A');
    return Text(w);
}

// About 3% of words are emphasized, 2% underscored, 1% followed by a raised digit and 2% joined to
// a second word; the other 92% stay as they are.
Bytes DecoratedWord(Random& rng) {
    const double roll = rng.Real();
    Bytes out;
    if (roll < 0.03) return ((out += kEmphasisOn) += Word(rng)) += kEmphasisOff;
    if (roll < 0.05) return ((out += kUnderscoreOn) += Word(rng)) += kUnderscoreOff;
    if (roll < 0.06) {
        out = Word(rng);
        out += kSuperscript;
        out += Text(std::to_string(rng.Range(1, 10)));
        return out += kSubscript;
    }
    if (roll < 0.08) {
        out = Word(rng);
        // Reuses the roll to choose between space and hyphen, so no extra draw is taken that would
        // shift everything after it.
        out += roll < 0.07 ? kRequiredSpace : kRequiredHyphen;
        return out += Word(rng);
    }
    return Word(rng);
}

// Draws the word count first (4 to 17), then the words, then the punctuation. The mark is appended
// to the last word's bytes, so it follows any closing sequence and never gets a space before it.
std::vector<Bytes> SentenceWords(Random& rng, bool plain) {
    std::vector<Bytes> words(rng.Range(4, 18));
    for (Bytes& w : words) w = plain ? Word(rng) : DecoratedWord(rng);
    words.back() += Text(std::string(1, rng.Choice(kPunctuation)));
    return words;
}

// Fills lines greedily with one to six sentences, and the line position carries over from one
// sentence to the next. Lengths are in bytes, so control sequences inside a decorated word also
// use up width. A whole sentence is drawn before any draw for its line breaks.
Bytes Paragraph(Random& rng, bool plain) {
    Bytes out;
    uint64_t line = 0;
    uint64_t width = rng.Range(kLineWidthMin, kLineWidthStop);
    for (uint64_t n = rng.Range(1, 7); n != 0; --n) {
        for (const Bytes& piece : SentenceWords(rng, plain)) {
            // The 1 is the space that would come first: at width 60 and position 55, a 4-byte
            // piece fits and a 5-byte piece starts a new line. The line end then takes the place
            // of the space. A piece at the start of a line is never broken.
            if (line != 0 && line + 1 + piece.size() > width) {
                // The short circuit matters: a plain document takes no draw here.
                if (!plain && rng.Real() < 0.05) out += kSyllableHyphen;
                out += kLineEnd;
                line = 0;
                width = rng.Range(kLineWidthMin, kLineWidthStop);
            } else if (line != 0) {
                out += kSpace;
                line += 1;
            }
            out += piece;
            line += piece.size();
        }
    }
    return out += kCarriageReturn;
}

// Writes two to five rows of word, number and word. Each draw is in its own statement, which keeps
// their order fixed.
Bytes Table(Random& rng) {
    Bytes out = TabStops(kTableTabStops);
    for (uint64_t n = rng.Range(2, 6); n != 0; --n) {
        out += Word(rng);
        out += kTab;
        out += Number(rng);
        out += kTab;
        out += Word(rng);
        out += kCarriageReturn;
    }
    return out;
}

// Of the realistic pieces, 6% are tables, 4% each are justified, indented or font-changing
// paragraphs, 1% are page ends and the remaining 81% are ordinary paragraphs. A plain piece
// returns before the roll and so takes no draw for it.
Bytes Piece(Random& rng, bool plain) {
    if (plain) return Paragraph(rng, true);
    const double roll = rng.Real();
    if (roll < 0.06) return Table(rng);
    Bytes out;
    if (roll < 0.10) {
        (out += kJustifiedOn) += LineSpacing(270);
        return ((out += Paragraph(rng, false)) += kJustifiedOff) += LineSpacing(240);
    }
    // Relies on Paragraph always ending in a carriage return, the byte overwritten here. The piece
    // then ends with 0x06 0x0D.
    if (roll < 0.14) {
        out += kIndentTab;
        out += Paragraph(rng, false);
        out.back() = kRequiredNewLine;  // in place of the paragraph's carriage return
        return out += kCarriageReturn;
    }
    if (roll < 0.18) {
        // Choice returns a reference into the temporary array, so the value must be copied within
        // this statement. The id is drawn before the height.
        const uint8_t id = rng.Choice(std::array<uint8_t, 3>{1, 2, 3});
        const uint16_t height = rng.Choice(std::array<uint16_t, 3>{60, 72, 120});
        return (out = Font(id, height)) += Paragraph(rng, false);
    }
    if (roll < 0.19) {
        std::string w(rng.Choice(kWords));
        w[0] = static_cast<char>(w[0] - 'a' + 'A');
        ((out = Text(w)) += kPageEnd) += kCarriageReturn;
        return out;
    }
    return Paragraph(rng, false);
}

}  // namespace

// The size only decides when to stop, so for one seed and kind a shorter document is a prefix of a
// longer one. With size 0 a plain document is empty, while a realistic one still has its heading.
std::vector<uint8_t> MakeDocument(uint64_t seed, size_t size, DocumentKind kind) {
    Random rng(seed);
    const bool plain = kind == DocumentKind::kPlain;
    Bytes out;
    // The extra room is for the last piece, which may run past the size; it is only capacity, not
    // a limit.
    out.reserve(size + 4096);
    if (!plain) {
        (out += Font(1, 120)) += TabStops(kTopTabStops);
        out += kEmphasisOn;
        // The heading is one sentence on a single unwrapped line, with spaces only between words.
        bool first = true;
        for (const Bytes& w : SentenceWords(rng, false)) {
            if (!first) out += kSpace;
            out += w;
            first = false;
        }
        (out += kEmphasisOff) += kCarriageReturn;
    }
    while (out.size() < size) out += Piece(rng, plain);
    return out;
}

}  // namespace bench
