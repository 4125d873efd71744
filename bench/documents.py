"""Made-up but realistic Final-Form Text content for the whole-command
benchmarks.

The documents look like letters and reports: paragraphs of EBCDIC words
(with some accented letters and numbers with a numeric space) broken into
lines by line ends, a few emphasised, underscored or superscript words,
required spaces and hyphens, tab-separated table rows, and now and then a
font change, a tab-stop definition, a justified paragraph with wider line
spacing, an indented paragraph or a page end. A document opens with a
font and a tab-stop definition. Every attribute turned on is turned off
again in the same paragraph, so pieces can be repeated or concatenated
freely. A plain document holds only words, spaces, line ends and carriage
returns.

All content comes from a Random the caller seeds, so a seed always gives the
same bytes. read_bench's generator (document_generator.cpp) is this module
in C++, draw for draw: the same seed, size and kind give the same bytes in
both, so either can write a document the other measures.
"""

import sys
from pathlib import Path

# The EBCDIC helpers and control bytes of the sample's generator.
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "samples"))
from make_sample import (  # noqa: E402
    CARRIAGE_RETURN,
    INDENT_TAB,
    LINE_END,
    PAGE_END,
    REQUIRED_NEW_LINE,
    SPECIAL_3,
    SPECIAL_6,
    SPECIAL_7,
    SUBSCRIPT,
    SUPERSCRIPT,
    TAB,
    seq,
    text,
)

SPACE = b"\x40"
NUMERIC_SPACE = b"\xE1"  # the digit-wide space inside numbers

EMPHASIS_ON = seq(0x2B, 0xD1, 0x02, 0x8A)
EMPHASIS_OFF = seq(0x2B, 0xD1, 0x02, 0x8E)
UNDERSCORE_ON = seq(0x2B, 0xD4, 0x04, 0x0A, 0x00, 0x00)
UNDERSCORE_OFF = seq(0x2B, 0xD4, 0x02, 0x0E)
JUSTIFIED_ON = seq(0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64)
JUSTIFIED_OFF = seq(0x2B, 0xD2, 0x04, 0x0D, 0x00, 0x64)

WORDS = (
    "the of and to in is that for it as with was on be by this are from at or "
    "an have not which but all were when we there can more if will one been "
    "letter report account invoice meeting committee department quarter budget "
    "figures shipment order customer supplier delivery contract agreement "
    "schedule minutes review summary attached enclosed regards sincerely "
    "please note request reply period total amount balance payment office "
    "branch manager director section page table item price quantity terms"
).split()
ACCENTED = ["café", "Müller", "Straße", "résumé", "naïve", "Zürich", "São", "Ærø"]
PUNCTUATION = [".", ".", ".", ",", ",", ";", ":"]
TOP_TAB_STOPS = [6, 16, 32, 48]  # the definition every document opens with
TABLE_TAB_STOPS = [8, 24, 40]
LINE_WIDTH = (60, 81)  # a line holds 60 to 80 bytes before its line end

MASK64 = (1 << 64) - 1


class Random:
    """A seeded splitmix64 generator with the three draws the documents use.
    It is this small so that the C++ generator can repeat it exactly."""

    def __init__(self, seed):
        self.state = seed & MASK64

    def next(self):
        self.state = (self.state + 0x9E3779B97F4A7C15) & MASK64
        z = self.state
        z = ((z ^ (z >> 30)) * 0xBF58476D1CE4E5B9) & MASK64
        z = ((z ^ (z >> 27)) * 0x94D049BB133111EB) & MASK64
        return z ^ (z >> 31)

    def random(self):
        """A float in [0, 1) from the top 53 bits of a draw."""
        return (self.next() >> 11) * (1.0 / (1 << 53))

    def randrange(self, start, stop):
        return start + self.next() % (stop - start)

    def choice(self, items):
        return items[self.next() % len(items)]


def font(font_id, height):
    """A font change to font_id; height as the sequence carries it (120 gives
    a font height of 20 half points)."""
    return seq(0x2B, 0xD1, 0x07, 0x05, 0x00, font_id, height >> 8, height & 0xFF, 0x00)


def line_spacing(height):
    return seq(0x2B, 0xD2, 0x04, 0x15, height >> 8, height & 0xFF)


def tab_stops(columns):
    """Tab stops at the given columns (counted from 1), left-aligned."""
    body = b"".join(seq(0x00, c >> 8, c & 0xFF) for c in columns)
    return seq(0x2B, 0xD2, 2 + 1 + len(body), 0x01, 0x00) + body


def number(rng):
    """A number, with a numeric space between thousands when it has them."""
    value = rng.randrange(1, 250000)
    if value < 1000:
        return text(str(value))
    return text(str(value // 1000)) + NUMERIC_SPACE + text(f"{value % 1000:03d}")


def word(rng):
    roll = rng.random()
    if roll < 0.03:
        return text(rng.choice(ACCENTED))
    if roll < 0.08:
        return number(rng)
    w = rng.choice(WORDS)
    return text(w.capitalize() if roll < 0.12 else w)


def decorated_word(rng):
    """A word, sometimes emphasised, underscored or with a superscript."""
    roll = rng.random()
    if roll < 0.03:
        return EMPHASIS_ON + word(rng) + EMPHASIS_OFF
    if roll < 0.05:
        return UNDERSCORE_ON + word(rng) + UNDERSCORE_OFF
    if roll < 0.06:
        w = word(rng)
        return w + SUPERSCRIPT + text(str(rng.randrange(1, 10))) + SUBSCRIPT
    if roll < 0.07:
        w = word(rng)
        return w + SPECIAL_6 + word(rng)  # required space
    if roll < 0.08:
        w = word(rng)
        return w + SPECIAL_7 + word(rng)  # required hyphen
    return word(rng)


def sentence_words(rng, plain=False):
    """The words of a sentence, the last one with its punctuation."""
    make = word if plain else decorated_word
    words = [make(rng) for _ in range(rng.randrange(4, 18))]
    words[-1] += text(rng.choice(PUNCTUATION))
    return words


def paragraph(rng, plain=False):
    """A paragraph of sentences in lines of 60 to 80 bytes, ending in a
    carriage return; a line of a document that is not plain may end in a
    syllable hyphen."""
    out = bytearray()
    line = 0
    width = rng.randrange(*LINE_WIDTH)
    for _ in range(rng.randrange(1, 7)):
        for piece in sentence_words(rng, plain):
            if line and line + 1 + len(piece) > width:
                if not plain and rng.random() < 0.05:
                    out += SPECIAL_3
                out += LINE_END
                line = 0
                width = rng.randrange(*LINE_WIDTH)
            elif line:
                out += SPACE
                line += 1
            out += piece
            line += len(piece)
    return bytes(out) + CARRIAGE_RETURN


def table(rng):
    """Tab stops, then a few rows of tab-separated cells."""
    out = tab_stops(TABLE_TAB_STOPS)
    for _ in range(rng.randrange(2, 6)):
        first = word(rng)
        middle = number(rng)
        out += first + TAB + middle + TAB + word(rng) + CARRIAGE_RETURN
    return out


def piece(rng, plain=False):
    """One block of a document: mostly a paragraph; in a plain document
    always one."""
    if plain:
        return paragraph(rng, plain=True)
    roll = rng.random()
    if roll < 0.06:
        return table(rng)
    if roll < 0.10:
        return JUSTIFIED_ON + line_spacing(270) + paragraph(rng) + JUSTIFIED_OFF + line_spacing(240)
    if roll < 0.14:
        return INDENT_TAB + paragraph(rng)[:-1] + REQUIRED_NEW_LINE + CARRIAGE_RETURN
    if roll < 0.18:
        font_id = rng.choice([1, 2, 3])
        height = rng.choice([60, 72, 120])
        return font(font_id, height) + paragraph(rng)
    if roll < 0.19:
        return text(rng.choice(WORDS).capitalize()) + PAGE_END + CARRIAGE_RETURN
    return paragraph(rng)


def document(rng, size, plain=False):
    """A document of at least size bytes. One that is not plain opens with
    a font, a tab-stop definition and an emphasised heading."""
    out = bytearray()
    if not plain:
        out += font(1, 120) + tab_stops(TOP_TAB_STOPS) + EMPHASIS_ON
        out += SPACE.join(sentence_words(rng)) + EMPHASIS_OFF + CARRIAGE_RETURN
    while len(out) < size:
        out += piece(rng, plain)
    return bytes(out)


def block(rng, size):
    """Exactly size bytes of pieces, padded with spaces before a final
    carriage return, for repeating into a large document."""
    out = bytearray()
    while True:
        p = piece(rng)
        if len(out) + len(p) > size - 1:
            break
        out += p
    out += SPACE * (size - 1 - len(out)) + CARRIAGE_RETURN
    return bytes(out)


if __name__ == "__main__":
    # documents.py SEED SIZE [plain] > FILE: one document on standard output.
    seed, size = int(sys.argv[1]), int(sys.argv[2])
    sys.stdout.buffer.write(document(Random(seed), size, plain=sys.argv[3:] == ["plain"]))
