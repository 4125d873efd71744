#!/usr/bin/env python3
"""Markdown read back by a real CommonMark reader.

For every document given (the sample, the corpus, and one made here whose
text is full of Markdown syntax), in every --line-ends mode and with
--stop-at-breaks, converts it
with fftconv to json and to markdown, reads the markdown with pandoc's
CommonMark reader (`pandoc -f commonmark+strikeout -t json`) and checks
that it gives back the paragraphs of the json `paragraphs` member: the
same paragraphs on the same pages, each with the same characters and the
same emphasis (bold, strike, underline, superscript, subscript) on every
one. Blanks are left out of the comparison, since CommonMark reads runs of
blanks as one space; paragraphs without any other character write no
Markdown and are left out too. A code block keeps no emphasis, so only its
characters are compared.

    markdown_pandoc_test.py --fftconv PATH --pandoc PATH DOCUMENT_OR_FOLDER...

Exit status 0 when every document reads back the same, 1 otherwise.
"""

import argparse
import json
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "samples"))
from make_sample import text, seq  # noqa: E402

# Each --line-ends mode, and a read stopped at every paragraph break (each
# read announces the formatting again).
MODES = (["--line-ends", "space"], ["--line-ends", "newline"], ["--line-ends", "join"],
         ["--line-ends", "newline", "--stop-at-breaks"])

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
    # listing with a tab and leading blanks.
    pieces.append(text("first") + LINE_END + text("# second") + LINE_END + text("1. third")
                  + PARAGRAPH)
    pieces.append(text("IF X") + TAB + text("THEN") + LINE_END + text("   GO TO 10") + LINE_END
                  + text("``` fence") + PARAGRAPH)
    pieces.append(REQUIRED_SPACE + text("kept") + PAGE_END + PAGE_END + text("third page")
                  + PARAGRAPH)
    return b"".join(pieces)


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


def walk(inlines, attributes, raw, out):
    for node in inlines:
        kind, content = node["t"], node.get("c")
        if kind == "Str":
            now = frozenset(attributes | raw)
            out.extend((ch, now) for ch in content if not blank(ch))
        elif kind in ("Space", "SoftBreak", "LineBreak"):
            pass
        elif kind in NODES:
            walk(content, attributes | {NODES[kind]}, raw, out)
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


def from_pandoc(document):
    """[(page, [(char, attributes or None)])]: None for a code block."""
    result = []
    page = 1
    for block in document["blocks"]:
        kind, content = block["t"], block.get("c")
        if kind == "HorizontalRule":
            page += 1
        elif kind in ("Para", "Plain"):
            chars = []
            walk(content, set(), set(), chars)
            result.append((page, chars))
        elif kind == "CodeBlock":
            result.append((page, [(ch, None) for ch in content[1] if not blank(ch)]))
        else:
            raise Unexpected(f"block {kind}: {json.dumps(block)[:120]}")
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
        documents = [made]
        for path in args.documents:
            documents.extend(sorted(path.glob("*.fft")) if path.is_dir() else [path])

        failures = 0
        for document in documents:
            for mode in MODES:
                options = ["--force", *mode, str(document)]
                try:
                    expected = from_json(json.loads(run([args.fftconv, "-t", "json", *options]))
                                         ["paragraphs"])
                    markdown = run([args.fftconv, "-t", "markdown", *options])
                    got = from_pandoc(json.loads(run([args.pandoc, "-f", "commonmark+strikeout",
                                                      "-t", "json"], input=markdown)))
                    difference = same(expected, got)
                except (subprocess.CalledProcessError, Unexpected) as error:
                    difference = str(error)
                if difference is not None:
                    failures += 1
                    print(f"{document.name} {' '.join(mode)}: {difference}")
        print(f"{len(documents)} documents x {len(MODES)} modes, {failures} failed")
        return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
