#!/usr/bin/env python3
"""Writes the corpus documents, tests/corpus/NAME.fft.

Each document is a list of (comment, bytes) pieces, written in order, and
shows one behaviour. Its expected `fftconv -t events` output is NAME.events;
documents marked stop also have NAME.stop.events, the output with
--stop-at-breaks. regenerate.sh rebuilds those from the current fftconv.

    make_corpus.py            write every NAME.fft next to this script
    make_corpus.py --check    exit 1 unless every NAME.fft is up to date
    make_corpus.py --list     print "NAME" or "NAME stop", one a line
"""

import sys
from pathlib import Path

HERE = Path(__file__).resolve().parent

# EBCDIC text, checked to hold no control bytes: the sample's generator has it.
sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(HERE.parent.parent / "samples"))
from make_sample import text  # noqa: E402


def b(*values):
    return bytes(values)


TAB, REQUIRED_NEW_LINE, SUPER, CR = b(0x05), b(0x06), b(0x09), b(0x0D)
LINE_END, FORM_FEED, SUB, INDENT_TAB, PAGE_END = b(0x15), b(0x0C), b(0x38), b(0x39), b(0x3A)
SPACE = b(0x40)

# name: (stop variant?, [(comment, bytes), ...])
DOCUMENTS = {
    "empty": (False, []),
    "text": (False, [
        ("the edges of the text ranges: 0x42, 0x5F, 0x61, 0xFF", b(0x42, 0x5F, 0x61, 0xFF)),
        ("a word", text("Word")),
        ("controls that do nothing: 0x00, 0x23, 0x3F, and backspaces", b(0x00, 0x23, 0x3F, 0x16, 0x1A, 0x36)),
    ]),
    "blanks": (False, [
        ("two spaces between words", text("A  B")),
        ("two spaces held over a line end", text("C") + SPACE + SPACE + LINE_END),
        ("a space and a tab at the end of the document", text("D") + SPACE + TAB),
    ]),
    "tabs": (False, [
        ("no stops: from column 3 to 5, then to 10", text("abc") + TAB + TAB + text("d")),
        ("from column 11 to 15", TAB + text("e")),
    ]),
    "indent_tabs": (True, [
        ("indent tab at the start of a line: both indents 5 x 144", INDENT_TAB + text("First")),
        ("indent tab after text: a tab, left indent only", INDENT_TAB + text("Second")),
        ("line end: the next line starts at the indent column", LINE_END + text("wrap")),
        ("carriage return keeps the indentation", CR + text("next")),
        ("required new line ends it", REQUIRED_NEW_LINE + text("flush")),
    ]),
    "script": (True, [
        ("superscript twice: one start", text("a") + SUPER + SUPER + text("b")),
        ("subscript toggle ends superscript", SUB + text("c")),
        ("subscript, ended by superscript toggle", SUB + text("d") + SUPER + text("e")),
        ("superscript left open at a carriage return", SUPER + text("f") + CR + text("g")),
        ("subscript left open at a line end", SUB + text("h") + LINE_END + text("i")),
    ]),
    "symbols": (False, [
        ("special 6 after a held space", text("a") + SPACE + b(0x41)),
        ("special 7 and special 3", b(0x60) + text("b") + b(0xCA)),
    ]),
    "breaks": (True, [
        ("carriage return", text("one") + CR),
        ("required new line", text("two") + REQUIRED_NEW_LINE),
        ("line ends 0x15 and 0x0C report no break", text("three") + LINE_END + text("four") + FORM_FEED),
        ("two carriage returns in a row", CR + CR + text("five")),
    ]),
    "page_end": (False, [
        ("indented text, then a page end", INDENT_TAB + text("page one") + PAGE_END),
        ("the next page", text("page two")),
    ]),
    "unknown_sequences": (False, [
        ("class 0xD3 is skipped whole", text("a") + b(0x2B, 0xD3, 0x05, 0x01, 0xAA, 0xBB, 0xCC)),
        ("an unhandled function of class 0xD1", b(0x2B, 0xD1, 0x04, 0x02, 0xC1, 0xC2)),
        ("a class outside 0xD1 to 0xD9", b(0x2B, 0x10, 0x03, 0x01, 0x00)),
        ("length 2: no parameters", b(0x2B, 0xD2, 0x02, 0x99) + text("b")),
    ]),
    "truncated_header": (False, [
        ("the file ends inside a control-sequence header", text("a") + b(0x2B, 0xD1)),
    ]),
    "truncated_params": (False, [
        ("a font sequence cut after its first byte of parameters", text("a") + b(0x2B, 0xD1, 0x07, 0x05, 0x00)),
    ]),
    "seq_charset": (False, [
        ("character set 0xD1 0x01: two words, not used", text("a") + b(0x2B, 0xD1, 0x06, 0x01, 0x12, 0x34, 0x56, 0x78) + text("b")),
    ]),
    "seq_font": (False, [
        ("font 1, height 0x0078: 20", b(0x2B, 0xD1, 0x07, 0x05, 0x00, 0x01, 0x00, 0x78, 0x00)),
        ("font 2, height 0xFFFA (-6): -1, reported as 65535", b(0x2B, 0xD1, 0x07, 0x05, 0x00, 0x02, 0xFF, 0xFA, 0x00)),
        ("length 9: two surplus bytes are read as text", b(0x2B, 0xD1, 0x09, 0x05, 0x00, 0x03, 0x00, 0x0C, 0x00, 0xC1, 0xC2)),
    ]),
    "seq_bar": (False, [
        ("0xD1 0x15 reports 0x7C before the held space", text("a") + SPACE + b(0x2B, 0xD1, 0x02, 0x15) + text("b")),
    ]),
    "seq_ignored_words": (False, [
        ("0xD1 0x75 reads two words and reports nothing", text("a") + b(0x2B, 0xD1, 0x06, 0x75, 0x01, 0x02, 0x03, 0x04) + text("b")),
    ]),
    "seq_attr2": (True, [
        ("attribute 2 on skips its parameters", b(0x2B, 0xD1, 0x05, 0x8A, 0x01, 0x02, 0x03) + text("on")),
        ("a paragraph break while it is on", CR + text("still")),
        ("attribute 2 off leaves its parameter byte to the text", b(0x2B, 0xD1, 0x03, 0x8E, 0xC1)),
    ]),
    "seq_attr4": (True, [
        ("attribute 4 on reads one word", b(0x2B, 0xD4, 0x04, 0x0A, 0x00, 0x00) + text("on") + CR),
        ("attribute 4 off", text("x") + b(0x2B, 0xD4, 0x02, 0x0E) + text("off")),
    ]),
    "seq_attr12": (True, [
        ("attribute 12 on skips its parameters", b(0x2B, 0xD4, 0x03, 0x72, 0x99) + text("on") + CR),
        ("attribute 12 off", b(0x2B, 0xD4, 0x02, 0x76) + text("off")),
    ]),
    "seq_line_height": (True, [
        ("line spacing 0x010E: 270 x 2 / 2", b(0x2B, 0xD2, 0x04, 0x15, 0x01, 0x0E)),
        ("spacing factor 3: 270 x 3 / 2 = 405", b(0x2B, 0xD2, 0x03, 0x09, 0x03) + text("a") + CR + text("b")),
    ]),
    "seq_alignment": (True, [
        ("justify: alignment 4", b(0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64)),
        ("justify again: nothing", b(0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64) + text("a") + CR),
        ("key not 100: nothing", b(0x2B, 0xD2, 0x04, 0x0D, 0x00, 0x63) + text("b")),
        ("back to 1", b(0x2B, 0xD2, 0x04, 0x0D, 0x00, 0x64) + text("c")),
    ]),
    "seq_indent_reset": (False, [
        ("indented text", INDENT_TAB + text("a")),
        ("indentation reset reports indents 0", b(0x2B, 0xD2, 0x06, 0x11, 0x00, 0x10, 0x00, 0x20) + text("b")),
        ("again, with no indents: nothing", b(0x2B, 0xD2, 0x06, 0x11, 0x00, 0x10, 0x00, 0x20) + text("c")),
    ]),
    "seq_symbols": (False, [
        ("0xD4 0x47 after two held spaces: special 8", text("a") + SPACE + SPACE + b(0x2B, 0xD4, 0x02, 0x47)),
        ("0xD9 0x88 and 0xD9 0x89 skip their parameters: specials 9 and 10", b(0x2B, 0xD9, 0x03, 0x88, 0x77, 0x2B, 0xD9, 0x02, 0x89) + text("b")),
    ]),
    "tab_stops": (True, [
        ("definition, units 0, types 0 and 3 at positions 9 and 18: columns 8 and 17", b(0x2B, 0xD2, 0x09, 0x01, 0x00, 0x00, 0x00, 0x09, 0x03, 0x00, 0x12)),
        ("tabs from column 1 to 8, to 17, then past the stops to 20", text("a") + TAB + text("b") + TAB + text("c") + TAB + text("d")),
        ("a paragraph break: the next read restores the stops", CR + text("e") + TAB + text("f")),
    ]),
    "tab_stops_later": (True, [
        ("text before any definition", text("a") + CR),
        ("a definition after it, units 1, stop types 1, 2, 4, 5 and 9", text("b") +
         b(0x2B, 0xD2, 0x12, 0x01, 0x01,
           0x01, 0x02, 0x41, 0x02, 0x04, 0x81, 0x04, 0x06, 0xC1, 0x05, 0x09, 0x01, 0x09, 0x0B, 0x41)),
        ("paragraphs after it; a tab from column 1 reaches column 4", CR + text("c") + TAB + text("x") + CR + text("d")),
    ]),
    "tab_stops_replaced": (True, [
        ("first definition: one stop at column 10", b(0x2B, 0xD2, 0x06, 0x01, 0x00, 0x00, 0x00, 0x0A) + text("a") + CR),
        ("second definition: entry bytes not a multiple of 3, an empty list", b(0x2B, 0xD2, 0x07, 0x01, 0x00, 0x01, 0x02, 0x03, 0x04) + text("b") + CR),
        ("tabs now go to multiples of 5", text("c") + TAB + text("d")),
    ]),
}


def write_all(directory):
    for name, (_, pieces) in DOCUMENTS.items():
        (directory / f"{name}.fft").write_bytes(b"".join(data for _, data in pieces))


def check_all(directory):
    stale = []
    for name, (_, pieces) in DOCUMENTS.items():
        path = directory / f"{name}.fft"
        if not path.exists() or path.read_bytes() != b"".join(data for _, data in pieces):
            stale.append(path.name)
    known = {f"{name}.fft" for name in DOCUMENTS}
    stale += sorted(p.name + " (not generated)" for p in directory.glob("*.fft") if p.name not in known)
    for entry in stale:
        print(f"out of date: {entry}; run {Path(__file__).name}", file=sys.stderr)
    return 1 if stale else 0


def main(argv):
    if argv[1:] == ["--check"]:
        return check_all(HERE)
    if argv[1:] == ["--list"]:
        for name, (stop, _) in DOCUMENTS.items():
            print(f"{name} stop" if stop else name)
        return 0
    if argv[1:]:
        print(__doc__, file=sys.stderr)
        return 2
    write_all(HERE)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
