#!/usr/bin/env python3
"""Markdown read back by real readers.

For every document given (the sample, the corpus, the everyday examples
of samples/make_examples.py, and two made here: one whose text is full of
Markdown syntax, one of tables), in every --line-ends mode and with
--stop-at-breaks, converts it with fftconv to json and to markdown, reads
the markdown with pandoc's GitHub reader (`-f gfm`) and its CommonMark
reader with strike-through and pipe tables, and checks that each gives
back the paragraphs of the json `paragraphs` member: the same paragraphs
on the same pages, each with the same characters and the same emphasis
(bold, strike, underline, superscript, subscript) on every one. Blanks are
left out of the comparison, since Markdown reads runs of blanks as one
space; paragraphs without any other character write no Markdown and are
left out too. A code block keeps no emphasis, so only its characters are
compared; one that a page end closed goes on in the code block after the
page's comment. A table's rows are the paragraphs they were made from (a
paragraph kept line by line gives several), and the page comment
<!-- page N --> says where a page begins, inside a paragraph or a cell.

The tables document is also read so with pandoc's own markdown reader
(its pipe tables), and both it and the GitHub reader must give back its
tables cell by cell, with their columns' alignments.

    markdown_pandoc_test.py --fftconv PATH --pandoc PATH DOCUMENT_OR_FOLDER...

Exit status 0 when every document reads back the same, 1 otherwise.
"""

import argparse
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "samples"))
from make_sample import text, seq  # noqa: E402
import make_examples  # noqa: E402

# Each --line-ends mode, and a read stopped at every paragraph break (each
# read announces the formatting again).
MODES = (["--line-ends", "auto"], ["--line-ends", "space"], ["--line-ends", "newline"],
         ["--line-ends", "join"], ["--line-ends", "newline", "--stop-at-breaks"])
READERS = ("gfm", "commonmark+strikeout+pipe_tables")

BOLD_ON, BOLD_OFF = seq(0x2B, 0xD1, 0x02, 0x8A), seq(0x2B, 0xD1, 0x02, 0x8E)
UNDER_ON, UNDER_OFF = seq(0x2B, 0xD4, 0x04, 0x0A, 0x00, 0x00), seq(0x2B, 0xD4, 0x02, 0x0E)
STRIKE_ON, STRIKE_OFF = seq(0x2B, 0xD4, 0x03, 0x72, 0x99), seq(0x2B, 0xD4, 0x02, 0x76)
TAB, PARAGRAPH, LINE_END, PAGE_END = b"\x05", b"\x0D", b"\x15", b"\x3A"
SUPER, SUB, REQUIRED_SPACE = b"\x09", b"\x38", b"\x41"


def markup_document():
    """Text that Markdown would read as syntax, and emphasis at its edges."""
    lines = ["# not a heading", "> not a quote", "+ not a list", "1. not a list",
             "2026) not a list", "=== no underline", "* not a list either",
             "a*b*c _d_ **e** [link](url) <b>tag</b> &amp; &#65; `code` ~~x~~ back\\slash!"]
    pieces = []
    for line in lines:
        pieces.append(text(line) + PARAGRAPH)
    # Emphasis with blanks at its edges, inside words, and around
    # punctuation beside letters.
    pieces.append(text("plain") + BOLD_ON + text(" bold ") + BOLD_OFF + text("plain")
                  + PARAGRAPH)
    pieces.append(text("un") + BOLD_ON + text("bold") + BOLD_OFF + text("ed a") + BOLD_ON
                  + text('"q"') + BOLD_OFF + text("b x") + STRIKE_ON + text("(y)") + STRIKE_OFF
                  + text("z") + PARAGRAPH)
    pieces.append(BOLD_ON + text("over ") + STRIKE_ON + text("both") + BOLD_OFF + text(" strike")
                  + STRIKE_OFF + text(" and ") + UNDER_ON + text("under ") + UNDER_OFF
                  + text("H") + SUB + text("2") + SUB + text("O x") + SUPER + text("2") + PARAGRAPH)
    # Lines as printed: a hard break, a line that starts with syntax, a
    # listing with a tab and leading blanks, and a page end inside it.
    pieces.append(text("first") + LINE_END + text("# second") + LINE_END + text("1. third")
                  + PARAGRAPH)
    pieces.append(text("IF X") + TAB + text("THEN") + LINE_END + text("   GO TO 10") + LINE_END
                  + text("``` fence") + PAGE_END + text("   STOP") + PARAGRAPH)
    pieces.append(REQUIRED_SPACE + text("kept") + PAGE_END + PAGE_END + text("third page")
                  + PARAGRAPH)
    return b"".join(pieces)


def tables_document():
    """Rows on tab stops: one paragraph a row, and one kept paragraph; a
    page end between rows and one inside a paragraph."""
    right, centre, point, left = (make_examples.RIGHT, make_examples.CENTRE,
                                  make_examples.DECIMAL_POINT, make_examples.LEFT)
    stops = make_examples.stops
    return (text("Prices") + PARAGRAPH
            + stops((right, 30), (centre, 40), (point, 55))
            + BOLD_ON + text("Item") + BOLD_OFF + TAB + text("Price") + TAB + text("Qty") + TAB
            + text("Sum") + PARAGRAPH
            + text("Tea | green") + TAB + text("5.00") + TAB + text("2") + TAB + text("10.00")
            + PARAGRAPH
            + text("Cake") + TAB + TAB + TAB + text("2.50") + PARAGRAPH + PAGE_END
            + text("Jam") + TAB + BOLD_ON + text("1.00") + BOLD_OFF + TAB + text("1") + TAB
            + text("1.00") + PARAGRAPH
            + text("after the") + PAGE_END + text("table") + PARAGRAPH
            + stops((left, 12))
            + text("Code") + TAB + text("Name") + LINE_END + text("A1") + TAB + text("Alpha")
            + LINE_END + text("B2") + TAB + text("Beta") + PARAGRAPH)


# Its tables as they read back (auto mode): the alignment of each column
# and the text of each cell, the header row first.
TABLES = [
    (["AlignDefault", "AlignRight", "AlignCenter", "AlignRight"],
     [["Item", "Price", "Qty", "Sum"], ["Tea | green", "5.00", "2", "10.00"],
      ["Cake", "", "", "2.50"], ["<!-- page 2 --> Jam", "1.00", "1", "1.00"]]),
    (["AlignDefault", "AlignDefault"], [["Code", "Name"], ["A1", "Alpha"], ["B2", "Beta"]]),
]


def blank(ch):
    return ch.isspace()


def from_json(paragraphs):
    """[(page, [(char, attributes)])] of the paragraphs with text."""
    result = []
    for paragraph in paragraphs:
        chars = []
        for run in paragraph["runs"]:
            attributes = frozenset(name for name in
                                   ("bold", "strike", "underline", "superscript", "subscript")
                                   if run.get(name, False))
            chars.extend((ch, attributes) for ch in run["text"] if not blank(ch))
        if chars:
            result.append((paragraph["page"], chars))
    return result


RAW_TAGS = {"u": "underline", "sup": "superscript", "sub": "subscript", "strong": "bold",
            "del": "strike"}
NODES = {"Strong": "bold", "Strikeout": "strike", "Underline": "underline",
         "Superscript": "superscript", "Subscript": "subscript"}


class Unexpected(Exception):
    pass


PAGE_COMMENT = re.compile(r"<!-- page (\d+) -->")


def walk(inlines, attributes, raw, out, pages):
    """The characters of inlines with their attributes into out; a page
    comment's number onto pages."""
    for node in inlines:
        kind, content = node["t"], node.get("c")
        if kind == "Str":
            now = frozenset(attributes | raw)
            out.extend((ch, now) for ch in content if not blank(ch))
        elif kind in ("Space", "SoftBreak", "LineBreak"):
            pass
        elif kind in NODES:
            walk(content, attributes | {NODES[kind]}, raw, out, pages)
        elif kind == "RawInline" and content[0] == "html" and PAGE_COMMENT.fullmatch(content[1]):
            pages.append(int(PAGE_COMMENT.fullmatch(content[1]).group(1)))
        elif kind == "RawInline" and content[0] == "html":
            tag = content[1].strip("<>/")
            if tag not in RAW_TAGS:
                raise Unexpected(f"raw HTML {content[1]!r}")
            if content[1].startswith("</"):
                raw.discard(RAW_TAGS[tag])
            else:
                raw.add(RAW_TAGS[tag])
        else:
            raise Unexpected(f"inline {kind}: {json.dumps(node)[:120]}")


def cells_of(row):
    return [cell[4][0]["c"] if cell[4] else [] for cell in row[1]]


def table_rows(content):
    """The rows of a pandoc Table, the header row first."""
    rows = list(content[3][1])
    for body in content[4]:
        rows.extend(body[3])
    return rows


def from_pandoc(document, expected):
    """[(page, [(char, attributes or None)])]: None for a code block. A
    table's rows make up the expected paragraphs they were made from."""
    result = []
    page = 1
    after_comment = False  # the last block was a page comment of its own
    for block in document["blocks"]:
        kind, content = block["t"], block.get("c")
        comment = False
        if kind == "HorizontalRule":
            page += 1
        elif kind in ("Para", "Plain"):
            chars, pages = [], []
            walk(content, set(), set(), chars, pages)
            result.append((page, chars))
            page = max([page] + pages)
        elif kind == "CodeBlock":
            chars = [(ch, None) for ch in content[1] if not blank(ch)]
            if after_comment and result and result[-1][1] and result[-1][1][-1][1] is None:
                result[-1][1].extend(chars)  # the page end closed the block: it goes on
            else:
                result.append((page, chars))
        elif kind == "RawBlock" and content[0] == "html" and \
                PAGE_COMMENT.fullmatch(content[1].strip()):
            page = int(PAGE_COMMENT.fullmatch(content[1].strip()).group(1))
            comment = True
        elif kind == "Table":
            # Rows are gathered until they hold as many characters as the
            # paragraph they stand for.
            paragraph, start = [], page
            for row in table_rows(content):
                chars, pages = [], []
                for cell in cells_of(row):
                    walk(cell, set(), set(), chars, pages)
                page = max([page] + pages)  # a page comment starts its row
                if not paragraph:
                    start = page
                paragraph.extend(chars)
                index = len(result)
                if index >= len(expected) or len(paragraph) >= len(expected[index][1]):
                    result.append((start, paragraph))
                    paragraph = []
            if paragraph:
                result.append((start, paragraph))
        else:
            raise Unexpected(f"block {kind}: {json.dumps(block)[:120]}")
        after_comment = comment
    return result


def same(expected, got):
    """None when they match, else the first difference."""
    for index, ((page, chars), (got_page, got_chars)) in enumerate(zip(expected, got)):
        text_expected = "".join(ch for ch, _ in chars)
        text_got = "".join(ch for ch, _ in got_chars)
        if page != got_page:
            return f"paragraph {index + 1}: page {got_page}, expected {page}"
        if text_expected != text_got:
            return f"paragraph {index + 1}: text {text_got!r}, expected {text_expected!r}"
        for (ch, attributes), (_, got_attributes) in zip(chars, got_chars):
            if got_attributes is not None and attributes != got_attributes:
                return (f"paragraph {index + 1} ({text_expected[:40]!r}): {ch!r} has "
                        f"{sorted(got_attributes)}, expected {sorted(attributes)}")
    if len(expected) != len(got):
        return f"{len(got)} paragraphs, expected {len(expected)}"
    return None


def run(argv, **kwargs):
    return subprocess.run(argv, check=True, capture_output=True, **kwargs).stdout


def plain_text(inlines):
    """A cell's text as written: its words, blanks as one space, raw HTML
    as it stands."""
    out = []
    for node in inlines:
        kind, content = node["t"], node.get("c")
        if kind == "Str":
            out.append(content)
        elif kind in ("Space", "SoftBreak"):
            out.append(" ")
        elif kind == "RawInline":
            out.append(content[1])
        elif kind in NODES:
            out.append(plain_text(content))
        else:
            raise Unexpected(f"inline {kind} in a cell")
    return "".join(out)


def tables_of(document):
    """[(alignments, rows of cell texts)] of every Table block."""
    return [([column[0]["t"] for column in block["c"][2]],
             [[plain_text(cell) for cell in cells_of(row)] for row in table_rows(block["c"])])
            for block in document["blocks"] if block["t"] == "Table"]


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--fftconv", required=True)
    parser.add_argument("--pandoc", required=True)
    parser.add_argument("documents", nargs="+", type=Path)
    args = parser.parse_args()

    with tempfile.TemporaryDirectory(prefix="fft-readers-") as work:
        made = Path(work) / "markup.fft"
        made.write_bytes(markup_document())
        tables = Path(work) / "tables.fft"
        tables.write_bytes(tables_document())
        documents = [made, tables]
        for name, make in make_examples.DOCUMENTS.items():
            example = Path(work) / f"{name}.fft"
            example.write_bytes(make())
            documents.append(example)
        for path in args.documents:
            documents.extend(sorted(path.glob("*.fft")) if path.is_dir() else [path])

        def check(document, mode):
            """The differences of one document in one mode, as lines."""
            options = ["--force", *mode, str(document)]
            try:
                expected = from_json(json.loads(run(
                    [args.fftconv, "-t", "json", *options]))["paragraphs"])
                markdown = run([args.fftconv, "-t", "markdown", *options])
            except subprocess.CalledProcessError as error:
                return [f"{document.name} {' '.join(mode)}: {error}"]
            differences = []
            # pandoc's own markdown reads much else as syntax (smart quotes,
            # lists lettered A., citations): the plain words of the tables
            # document only.
            for reader in READERS + (("markdown",) if document == tables else ()):
                try:
                    got = from_pandoc(json.loads(run([args.pandoc, "-f", reader, "-t", "json"],
                                                     input=markdown)), expected)
                    difference = same(expected, got)
                except (subprocess.CalledProcessError, Unexpected) as error:
                    difference = str(error)
                if difference is not None:
                    differences.append(f"{document.name} {' '.join(mode)} -f {reader}: {difference}")
            return differences

        # The conversions run side by side: a sanitizer build's fftconv
        # spends most of its time waiting at exit.
        with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 4) as pool:
            results = list(pool.map(lambda job: check(*job),
                                    [(document, mode) for document in documents for mode in MODES]))
        failures = 0
        for differences in results:
            for line in differences:
                failures += 1
                print(line)

        markdown = run([args.fftconv, "-t", "markdown", str(tables)])
        for reader in ("gfm", "markdown"):
            try:
                got = tables_of(json.loads(run([args.pandoc, "-f", reader, "-t", "json"],
                                               input=markdown)))
            except (subprocess.CalledProcessError, Unexpected) as error:
                got = str(error)
            if got != TABLES:
                failures += 1
                print(f"tables.fft -f {reader}: tables {got}, expected {TABLES}")
        print(f"{failures} failed" if failures else "every document reads back the same")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
