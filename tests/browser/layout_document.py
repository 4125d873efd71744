#!/usr/bin/env python3
"""Writes the layout document that the browser test measures: an 18-point
heading long enough to wrap over a 12-point line height, a small table on a
left, a decimal and a right tab stop, three identical list items with a
hanging indent, a line with an alignment gap (blanks), and a paragraph that
a page end crosses in a word split by a syllable hyphen, then two page ends
between paragraphs (an empty page).

    layout_document.py OUT    write the document to OUT

The browser test imports it and uses the constants below as its
expectations.
"""

import sys
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "samples"))
from make_sample import (  # noqa: E402
    CARRIAGE_RETURN,
    INDENT_TAB,
    LINE_END,
    PAGE_END,
    REQUIRED_NEW_LINE,
    TAB,
    seq,
    text,
)

SYLLABLE_HYPHEN = b"\xCA"

# Long enough to wrap even if its letters took one column each.
HEADING = ("Quarterly figures of the northern branch office for the second half of the year,"
           " with notes on the budget")
# Tab stops, columns counted from 1: left at 6, decimal (full stop) at 21,
# right at 41. On the page that is columns 5, 20 and 40 from the margin.
LEFT_COLUMN, DECIMAL_COLUMN, RIGHT_COLUMN = 5, 20, 40
# Each row: a name, an amount aligned on its point, a count ending at the
# right stop (in brackets, so that the browser test can find it).
ROWS = [("Coffee", "5.00", "(3)"), ("Cheesecake", "12.13", "(14)"),
        ("Biscuits", "1250.5", "(120)")]
ITEM_FIRST, ITEM_SECOND = "An item that wraps", "onto its second line."
ITEMS = 3
# A line of a kept paragraph with a gap of blanks: the word after it
# stands at the column the blanks reach.
GAP_BEFORE, GAP_BLANKS, GAP_AFTER = "LABEL", 4, "VALUE"
GAP_COLUMN = len(GAP_BEFORE) + GAP_BLANKS
# The paragraph a page end crosses: the word split across it ("syl" on the
# first page, "lable" on the second) is whole before the page end.
PAGE_FIRST, PAGE_SPLIT, PAGE_SECOND = "Before the page end, a ", ("syl", "lable"), " and the rest."
PAGE_LAST = "After two page ends."
PRINTED_PAGES = 4  # the page end in the paragraph, then an empty page


def font(font_id, height):
    """A font change; height / 6 is the font height in half points."""
    return seq(0x2B, 0xD1, 0x07, 0x05, 0x00, font_id, height >> 8, height & 0xFF, 0x00)


def line_spacing(twips):
    return seq(0x2B, 0xD2, 0x04, 0x15, twips >> 8, twips & 0xFF)


def tab_stops(entries):
    """Tab stops as (type, column counted from 1): type 0 left, 1 decimal on
    a full stop, 3 centre, 4 right."""
    body = b"".join(seq(kind, column >> 8, column & 0xFF) for kind, column in entries)
    return seq(0x2B, 0xD2, 2 + 1 + len(body), 0x01, 0x00) + body


BOLD_ON = seq(0x2B, 0xD1, 0x02, 0x8A)
BOLD_OFF = seq(0x2B, 0xD1, 0x02, 0x8E)


def document():
    parts = [
        tab_stops([(0, LEFT_COLUMN + 1), (1, DECIMAL_COLUMN + 1), (4, RIGHT_COLUMN + 1)]),
        line_spacing(240),
        font(2, 36 * 6),  # 18 pt
        BOLD_ON + text(HEADING) + BOLD_OFF + CARRIAGE_RETURN,
        font(1, 20 * 6),  # 10 pt
    ]
    # Each row ends with a required new line, so that each starts at the
    # margin.
    for name, amount, count in ROWS:
        parts.append(text(name) + TAB + text(amount) + TAB + text(count) + REQUIRED_NEW_LINE)
    for _ in range(ITEMS):
        parts.append(text("1.") + INDENT_TAB + text(ITEM_FIRST) + LINE_END + text(ITEM_SECOND)
                     + REQUIRED_NEW_LINE)
    parts.append(text(GAP_BEFORE + " " * GAP_BLANKS + GAP_AFTER) + REQUIRED_NEW_LINE)
    parts.append(text(PAGE_FIRST + PAGE_SPLIT[0]) + SYLLABLE_HYPHEN + PAGE_END
                 + text(PAGE_SPLIT[1] + PAGE_SECOND) + CARRIAGE_RETURN + PAGE_END + PAGE_END
                 + text(PAGE_LAST) + CARRIAGE_RETURN)
    return b"".join(parts)


def main(argv):
    if len(argv) != 2 or argv[1].startswith("-"):
        print(__doc__, file=sys.stderr)
        return 0 if len(argv) == 2 and argv[1] in ("-h", "--help") else 2
    Path(argv[1]).write_bytes(document())
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
