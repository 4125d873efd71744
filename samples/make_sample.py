#!/usr/bin/env python3
"""Writes samples/sample.fft, the sample Final-Form Text document.

The document is one list of (comment, bytes) pieces, written in order, so
every byte can be reviewed next to what it is for. Text is EBCDIC (code
page 037).

    make_sample.py            write sample.fft next to this script
    make_sample.py OUT        write OUT instead
    make_sample.py --check F  exit 1 unless F holds exactly these bytes
"""

import sys
from pathlib import Path

TAB = b"\x05"  # tab
REQUIRED_NEW_LINE = b"\x06"
SUPERSCRIPT = b"\x09"  # toggles superscript on (a second one changes nothing)
CARRIAGE_RETURN = b"\x0D"  # paragraph break
LINE_END = b"\x15"  # line end inside a paragraph
SUBSCRIPT = b"\x38"  # toggles subscript, so it ends a superscript
INDENT_TAB = b"\x39"
PAGE_END = b"\x3A"
SPECIAL_6 = b"\x41"  # special character 6
SPECIAL_7 = b"\x60"  # special character 7
SPECIAL_3 = b"\xCA"  # special character 3


def text(s):
    """EBCDIC text; refuses characters that would encode as controls."""
    data = s.encode("cp037")
    for byte in data:
        if byte < 0x40 or byte in (0x41, 0x60, 0xCA):
            raise ValueError(f"{s!r}: byte 0x{byte:02X} is not plain text")
    return data


def seq(*values):
    return bytes(values)


PIECES = [
    ("tab stops, units 0 (columns counted from 1): type 0 at 8, type 3 at 16, type 1 at 24",
     seq(0x2B, 0xD2, 0x0C, 0x01, 0x00,
         0x00, 0x00, 0x08,
         0x03, 0x00, 0x10,
         0x01, 0x00, 0x18)),
    ("font 1, height 0x0078 (120 / 6 = 20)", seq(0x2B, 0xD1, 0x07, 0x05, 0x00, 0x01, 0x00, 0x78, 0x00)),
    ("attribute 2 on", seq(0x2B, 0xD1, 0x02, 0x8A)),
    ("heading", text("Sample Document")),
    ("attribute 2 off", seq(0x2B, 0xD1, 0x02, 0x8E)),
    ("end of the heading paragraph", CARRIAGE_RETURN),

    # As a formatter writes a paragraph: each line ends right after its
    # last word, with no blank before the line end.
    ("a wrapped paragraph, with two spaces after a full stop",
     text("Each line of this paragraph ends after its last word.  The next") + LINE_END
     + text("line goes on without a blank, as the formatter left it.")),
    ("paragraph end", CARRIAGE_RETURN),

    ("text, a tab, more text", text("Item") + TAB + text("Price") + TAB + text("Note")),
    ("paragraph end", CARRIAGE_RETURN),

    ("indent tab at the start of a line", INDENT_TAB + text("Indented paragraph")),
    ("line end: the next line starts at the indent", LINE_END + text("wraps here.")),
    ("required new line ends the indentation", REQUIRED_NEW_LINE),

    ("a short listing: one line end after each program line",
     text("MOVE 0 TO TOTAL") + LINE_END + text("ADD PRICE TO TOTAL") + LINE_END
     + text("DISPLAY TOTAL")),
    ("paragraph end", CARRIAGE_RETURN),

    ("superscript on, off by the subscript toggle", text("E = mc") + SUPERSCRIPT + text("2") + SUBSCRIPT),
    ("superscript twice: the second toggle changes nothing",
     text(" x") + SUPERSCRIPT + text("n") + SUPERSCRIPT + text("m")),
    ("carriage return ends the superscript", CARRIAGE_RETURN),

    ("attribute 4 on (one parameter word)", seq(0x2B, 0xD4, 0x04, 0x0A, 0x00, 0x00)),
    ("special characters 6, 7 and 3",
     text("Special") + SPECIAL_6 + text("chars") + SPECIAL_7 + text("here") + SPECIAL_3),
    ("attribute 4 off", seq(0x2B, 0xD4, 0x02, 0x0E)),
    ("paragraph end", CARRIAGE_RETURN),

    ("justified on", seq(0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64)),
    ("line spacing 0x010E (270)", seq(0x2B, 0xD2, 0x04, 0x15, 0x01, 0x0E)),
    ("a justified paragraph, a word hyphenated at a line end (syllable hyphen, then line end)",
     text("This paragraph is justified and spaced wider; its lines are long enough to be hyphen")
     + SPECIAL_3 + LINE_END + text("ated, so the browser fills each line to the margin.")),
    ("paragraph end: the alignment stays justified", CARRIAGE_RETURN),
    ("a second justified paragraph",
     text("This second paragraph is justified as well, since the alignment holds") + LINE_END
     + text("until it is set back.")),
    ("justified off", seq(0x2B, 0xD2, 0x04, 0x0D, 0x00, 0x64)),
    ("paragraph end", CARRIAGE_RETURN),

    ("a paragraph, then a page end", text("Last page") + CARRIAGE_RETURN + PAGE_END),
    ("the last paragraph", text("The end.") + CARRIAGE_RETURN),
]


def document():
    return b"".join(data for _, data in PIECES)


def main(argv):
    data = document()
    if len(argv) >= 2 and argv[1] in ("-h", "--help"):
        print(__doc__)
        return 0
    if len(argv) >= 2 and argv[1].startswith("-") and argv[1] != "--check":
        print(f"unknown option {argv[1]}\n{__doc__}", file=sys.stderr)
        return 2
    if len(argv) == 3 and argv[1] == "--check":
        if Path(argv[2]).read_bytes() != data:
            print(f"{argv[2]} is out of date: run {Path(__file__).name}", file=sys.stderr)
            return 1
        return 0
    if len(argv) > 2:
        print(__doc__, file=sys.stderr)
        return 2
    out = Path(argv[1]) if len(argv) == 2 else Path(__file__).with_name("sample.fft")
    out.write_bytes(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
