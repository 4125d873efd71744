#!/usr/bin/env python3
"""The docx and odt outputs read back by real readers.

  pdf          LibreOffice converts every document (both formats) to PDF in
               one call, and pdftotext of each PDF holds the letters and
               digits of the text format's output, in order
  pandoc       pandoc's docx and odt readers give back the text format's
               paragraphs and, for the documents below, the emphasis
  python-docx  python-docx reads back the tab stops and indents below, and a
               paragraph that a page end broke as one paragraph
  zip          each package written to a pipe (standard output) is the one
               written to a file, and Python's zipfile and unzip -t read it
               whole: an odt's mimetype first, stored with no data
               descriptor and no extra field, every other part deflated
               with its sizes after its data; so is a package larger than
               a pipe holds, and no temporary file is left in TMPDIR
  layout       where LibreOffice puts the words of documents made here
               (pdftotext -bbox): text after an alignment gap at the column
               the module counts, as a tab stop there puts it; amounts on a
               comma stop with their commas at the stop; the lines of a
               justified paragraph kept line by line not stretched; and in
               odt the text after a page end inside an indented paragraph
               at the left indent, as the rest of the paragraph

Every input is converted with fftconv in a batch (-o DIR), as a user would.
"""
import argparse
import html
import io
import json
import os
import random
import re
import shutil
import struct
import subprocess
import sys
import tempfile
import unicodedata
import zipfile
from pathlib import Path

SOFT_HYPHEN = "\u00ad"

# Emphasis as pandoc reads it back: (kind, text) in document order.
EMPHASIS = {
    "sample": [("Strong", "Sample Document"), ("Superscript", "2"), ("Superscript", "nm"),
               ("Underline", "Special\u00a0chars-here")],
    "seq_attr2": [("Strong", "on"), ("Strong", "still")],
    "seq_attr4": [("Underline", "on"), ("Underline", "x")],
    "seq_attr12": [("Strikeout", "on")],
    "script": [("Superscript", "b"), ("Subscript", "d"), ("Superscript", "f"),
               ("Subscript", "h")],
}

# Paragraph formatting as python-docx reads it back, by the paragraph's
# first characters: left indent, first-line indent (from the left indent;
# None when not set) and the tab stops (twips, alignment, leader).
STOPS = [(1008, "LEFT", "SPACES"), (2160, "CENTER", "SPACES"), (3312, "DECIMAL", "SPACES")]
FORMATTING = {
    "sample": {"Item": (None, None, STOPS), "Indented": (1008, 0, STOPS)},
    "indent_tabs": {"First": (2160, -1440, []), "flush": (None, None, [])},
    "tab_stops": {"a\t": (None, None, [(1152, "LEFT", "SPACES"), (2448, "CENTER", "SPACES")])},
}


# A paragraph a page end broke: docx keeps it one paragraph (python-docx
# reads these, whitespace folded), odt goes on in a second one.
PARAGRAPHS = {"page_end": ["page one page two"]}


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    return 1


def convert(fftconv, inputs, work):
    """Each input as text, docx and odt; returns the stems."""
    source = work / "in"
    source.mkdir()
    stems = []
    for path in inputs:
        os.symlink(path.resolve(), source / path.name)
        stems.append(path.stem)
    names = sorted(p.name for p in source.iterdir())
    for fmt in ("text", "docx", "odt"):
        # The text joined, a line a paragraph, is what the paragraphs are
        # checked against: a kept paragraph's lines are line breaks inside
        # one paragraph of docx and odt.
        joined = ["--line-ends", "space"] if fmt == "text" else []
        subprocess.run([fftconv, "--force", "-q", "-t", fmt, "-o", str(work / fmt)] + joined +
                       names, cwd=source, check=True)
    return sorted(stems)


def paragraphs_of_text(path, fmt):
    """The text format's paragraphs: its lines, split also at page ends; a
    page end inside a line is inside a paragraph, which docx keeps whole."""
    text = path.read_text(encoding="utf-8").replace(SOFT_HYPHEN, "")
    if fmt == "docx":
        text = re.sub(r"(?<=[^\n])\f", " ", text)
    text = text.replace("\f", "\n")
    return [" ".join(line.split()) for line in text.split("\n") if line.strip()]


def letters(text):
    return "".join(c for c in text if c.isalnum())


def check_pdf(args, work, stems):
    profile = work / "profile"
    # One LibreOffice call for everything; both formats of a document would
    # give the same PDF name, so each is linked under a name of its own.
    both = work / "both"
    both.mkdir()
    for fmt in ("docx", "odt"):
        for stem in stems:
            os.symlink(work / fmt / f"{stem}.{fmt}", both / f"{stem}-{fmt}.{fmt}")
    subprocess.run([args.soffice, f"-env:UserInstallation={profile.as_uri()}", "--headless",
                    "--convert-to", "pdf", "--outdir", str(work / "pdf")]
                   + sorted(str(p) for p in both.iterdir()),
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
    if args.screenshot and "sample" in stems:
        # The top of the sample's first page as docs/sample-docx.png shows it.
        subprocess.run([args.pdftoppm, "-png", "-singlefile", "-r", "110", "-f", "1", "-l", "1",
                        "-x", "0", "-y", "0", "-W", "935", "-H", "330",
                        str(work / "pdf" / "sample-docx.pdf"),
                        str(Path(args.screenshot).with_suffix(""))], check=True)
    failures = 0
    for stem in stems:
        want = letters((work / "text" / f"{stem}.txt").read_text(encoding="utf-8"))
        for fmt in ("docx", "odt"):
            pdf = work / "pdf" / f"{stem}-{fmt}.pdf"
            if not pdf.exists():
                failures += fail(f"LibreOffice made no PDF of {stem}.{fmt}")
                continue
            got = subprocess.run([args.pdftotext, "-layout", str(pdf), "-"], check=True,
                                 capture_output=True, text=True).stdout
            # A ligature or a compatibility form in the PDF's text is the
            # same letters.
            got = letters(unicodedata.normalize("NFKC", got))
            if got != unicodedata.normalize("NFKC", want):
                failures += fail(f"{stem}.{fmt}: the PDF's text is {got!r}, expected {want!r}")
    return failures


def inline_text(inlines):
    out = []
    for node in inlines:
        t, c = node["t"], node.get("c")
        if t == "Str":
            out.append(c)
        elif t in ("Space", "SoftBreak", "LineBreak"):
            out.append(" ")
        elif t in ("Strong", "Emph", "Underline", "Strikeout", "Superscript", "Subscript",
                   "SmallCaps"):
            out.append(inline_text(c))
        elif t == "Span":
            out.append(inline_text(c[1]))
    return "".join(out)


def walk_inlines(inlines, found):
    for node in inlines:
        t, c = node["t"], node.get("c")
        if t in ("Strong", "Emph", "Underline", "Strikeout", "Superscript", "Subscript"):
            found.append((t, inline_text(c).replace(SOFT_HYPHEN, "").strip()))
            walk_inlines(c, found)
        elif t == "Span":
            walk_inlines(c[1], found)


def walk_blocks(blocks, paragraphs, emphasis):
    for block in blocks:
        t, c = block["t"], block.get("c")
        if t in ("Para", "Plain"):
            text = " ".join(inline_text(c).replace(SOFT_HYPHEN, "").split())
            if text:
                paragraphs.append(text)
            walk_inlines(c, emphasis)
        elif t == "BlockQuote":
            walk_blocks(c, paragraphs, emphasis)
        elif t == "Div":
            walk_blocks(c[1], paragraphs, emphasis)


def check_pandoc(args, work, stems):
    failures = 0
    for stem in stems:
        for fmt in ("docx", "odt"):
            want = paragraphs_of_text(work / "text" / f"{stem}.txt", fmt)
            ast = json.loads(subprocess.run(
                [args.pandoc, "-f", fmt, "-t", "json", str(work / fmt / f"{stem}.{fmt}")],
                check=True, capture_output=True, text=True).stdout)
            paragraphs, emphasis = [], []
            walk_blocks(ast["blocks"], paragraphs, emphasis)
            if paragraphs != want:
                failures += fail(f"{stem}.{fmt}: pandoc's paragraphs {paragraphs}, expected {want}")
            if stem in EMPHASIS:
                expected = EMPHASIS[stem]
                if fmt == "odt":
                    # pandoc's odt reader gives underlined text as Emph.
                    emphasis = [("Underline" if k == "Emph" else k, s) for k, s in emphasis]
                if emphasis != expected:
                    failures += fail(f"{stem}.{fmt}: pandoc's emphasis {emphasis}, "
                                     f"expected {expected}")
    return failures


def check_python_docx(args, work, stems):
    script = r'''
import json, sys, docx
out = {}
for path in sys.argv[1:]:
    paragraphs = []
    for p in docx.Document(path).paragraphs:
        f = p.paragraph_format
        paragraphs.append([p.text,
                           None if f.left_indent is None else f.left_indent.twips,
                           None if f.first_line_indent is None else f.first_line_indent.twips,
                           [[t.position.twips, str(t.alignment).split()[0], str(t.leader).split()[0]]
                            for t in f.tab_stops]])
    out[path] = paragraphs
print(json.dumps(out))
'''
    wanted = [s for s in stems if s in FORMATTING or s in PARAGRAPHS]
    paths = [str(work / "docx" / f"{s}.docx") for s in wanted]
    read = json.loads(subprocess.run([args.python_docx, "-c", script] + paths, check=True,
                                     capture_output=True, text=True).stdout)
    failures = 0
    for stem, path in zip(wanted, paths):
        if stem in PARAGRAPHS:
            got = [" ".join(p[0].split()) for p in read[path] if p[0].strip()]
            if got != PARAGRAPHS[stem]:
                failures += fail(f"{stem}.docx: python-docx reads the paragraphs {got}, "
                                 f"expected {PARAGRAPHS[stem]}")
        for prefix, (left, first, stops) in FORMATTING.get(stem, {}).items():
            found = [p for p in read[path] if p[0].startswith(prefix)]
            if not found:
                failures += fail(f"{stem}.docx: no paragraph starting {prefix!r}")
                continue
            got = (found[0][1], found[0][2], [tuple(s) for s in found[0][3]])
            if got != (left, first, stops):
                failures += fail(f"{stem}.docx, paragraph {prefix!r}: read {got}, "
                                 f"expected {(left, first, stops)}")
    return failures


# ---- Layout -----------------------------------------------------------------

def ebcdic(s):
    return s.encode("cp037")


LINE_END, CR, TAB, INDENT_TAB, PAGE_END = b"\x15", b"\x0d", b"\x05", b"\x39", b"\x3a"
JUSTIFIED = bytes([0x2B, 0xD2, 0x04, 0x0D, 0x01, 0x64])


def tab_stops(entries):
    """A tab-stop definition of (type, column counted from 1): type 0 left,
    2 aligned on a comma."""
    body = b"".join(bytes([kind, column >> 8, column & 0xFF]) for kind, column in entries)
    return bytes([0x2B, 0xD2, 2 + 1 + len(body), 0x01, 0x00]) + body


# The page's left margin and one column of 12 pt letters of the monospace
# family (0.6 em), in points; LibreOffice places words to a tenth of one.
LEFT, COLUMN, CLOSE = 18.0, 7.2, 0.6
KEPT_LINES = ["Kept a b c", " d e f g", "  last"]
LAYOUT = {
    # 20 blanks reach column 20, where the second line's tab stop stands,
    # and so do 18 after "ab"; 26 after "abcd" pass it and reach column 30.
    "gaps": tab_stops([(0, 21)]) + ebcdic(" " * 20 + "gap") + LINE_END + ebcdic("ab") + TAB
    + ebcdic("stop") + LINE_END + ebcdic("ab" + " " * 18 + "near") + LINE_END
    + ebcdic("abcd" + " " * 26 + "far") + CR,
    # A comma stop at column 30, one amount a paragraph.
    "commas": tab_stops([(2, 31)]) + ebcdic("Total") + TAB + ebcdic("1.234,50") + CR + TAB
    + ebcdic("12,00") + CR + ebcdic("x") + TAB + ebcdic("123.456,78") + CR,
    "kept_justified": JUSTIFIED + LINE_END.join(ebcdic(line) for line in KEPT_LINES) + CR,
    "page_inside": INDENT_TAB + ebcdic("page one") + PAGE_END + ebcdic("page two") + CR,
}


def words_of_pdf(args, pdf):
    """The words of each page: (text, xMin, xMax, yMin)."""
    out = subprocess.run([args.pdftotext, "-bbox", str(pdf), "-"], check=True,
                         capture_output=True, text=True).stdout
    pages = []
    for page in out.split("<page ")[1:]:
        pages.append([(html.unescape(m[3]), float(m[0]), float(m[2]), float(m[1]))
                      for m in re.findall(r'<word xMin="([\d.]+)" yMin="([\d.]+)" '
                                          r'xMax="([\d.]+)" yMax="[\d.]+">([^<]*)</word>', page)])
    return pages


def columns_of(line):
    """Each word of a printed line with the column it starts at."""
    return [(m.group(), m.start()) for m in re.finditer(r"\S+", line)]


def check_layout(args, work, _stems):
    made = work / "made"
    made.mkdir()
    for name, data in LAYOUT.items():
        (made / f"{name}.fft").write_bytes(data)
    names = sorted(f"{name}.fft" for name in LAYOUT)
    both = work / "both"
    both.mkdir()
    for fmt in ("docx", "odt"):
        subprocess.run([args.fftconv, "--force", "-q", "-t", fmt, "-o", str(work / fmt)] + names,
                       cwd=made, check=True)
        for name in LAYOUT:
            os.symlink(work / fmt / f"{name}.{fmt}", both / f"{name}-{fmt}.{fmt}")
    subprocess.run([args.soffice, f"-env:UserInstallation={(work / 'profile').as_uri()}",
                    "--headless", "--convert-to", "pdf", "--outdir", str(work / "pdf")]
                   + sorted(str(p) for p in both.iterdir()),
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=240)
    failures = 0

    def at(what, got, want):
        nonlocal failures
        if abs(got - want) > CLOSE:
            failures += fail(f"{what} at {got:.1f} pt, expected {want:.1f} pt")

    for fmt in ("docx", "odt"):
        def pages(name, fmt=fmt):
            return words_of_pdf(args, work / "pdf" / f"{name}-{fmt}.pdf")

        words = {text: x for text, x, _, _ in pages("gaps")[0]}
        for text, column in (("gap", 20), ("stop", 20), ("near", 20), ("far", 30)):
            at(f"gaps.{fmt}: {text!r}", words.get(text, -1), LEFT + column * COLUMN)
        for text, x0, x1, _ in pages("commas")[0]:
            if "," in text:
                # Each letter as wide as the others: where the comma starts.
                at(f"commas.{fmt}: the comma of {text!r}",
                   x0 + text.index(",") * (x1 - x0) / len(text), LEFT + 30 * COLUMN)
        lines = {}
        for text, x, _, y in pages("kept_justified")[0]:
            lines.setdefault(round(y), []).append((text, x))
        for (_, got), line in zip(sorted(lines.items()), KEPT_LINES):
            for (text, x), (want, column) in zip(got, columns_of(line)):
                at(f"kept_justified.{fmt}: {text!r} (for {want!r})", x, LEFT + column * COLUMN)
        broken = pages("page_inside")
        if len(broken) != 2 or [w[0] for w in broken[1]] != ["page", "two"]:
            failures += fail(f"page_inside.{fmt}: pages {broken}, expected page two on the second")
        elif fmt == "odt":
            # LibreOffice splits a docx paragraph at its page break and
            # indents the second part's first line again, so only odt's
            # continuation is placed here.
            at(f"page_inside.{fmt}: the second page's text", broken[1][0][1], LEFT)
    return failures


def local_headers(package):
    """(name, flags, extra length) of each local header, in order."""
    with zipfile.ZipFile(io.BytesIO(package)) as z:
        infos = z.infolist()
    found = []
    for info in infos:
        at = info.header_offset
        signature, flags, name_size, extra_size = (
            struct.unpack_from("<I", package, at)[0], struct.unpack_from("<H", package, at + 6)[0],
            *struct.unpack_from("<HH", package, at + 26))
        if signature != 0x04034B50:
            return None
        found.append((package[at + 30:at + 30 + name_size].decode(), flags, extra_size))
    return found


def check_zip(args, work, stems):
    failures = 0
    # The sample followed by made-up EBCDIC words (seeded), whose package is
    # larger than a pipe holds.
    words = random.Random(7)
    letters = bytes(range(0x81, 0x8A)) + bytes(range(0x91, 0x9A)) + bytes(range(0xA2, 0xAA))
    made = bytearray((work / "in" / "sample.fft").read_bytes())
    while len(made) < 1 << 20:
        made += bytes(words.choice(letters) for _ in range(words.randint(1, 9))) + b"\x40"
    large = work / "in" / "large.fft"
    large.write_bytes(bytes(made))
    temporary = work / "tmp"
    temporary.mkdir()
    environment = dict(os.environ, TMPDIR=str(temporary))
    for fmt in ("docx", "odt"):
        for stem in stems + ["large"]:
            source = work / "in" / (stem + ".fft")
            piped = subprocess.run([args.fftconv, "--force", "-q", "-t", fmt, str(source)],
                                   stdout=subprocess.PIPE, env=environment, check=True).stdout
            written = work / f"{stem}-file.{fmt}"
            subprocess.run([args.fftconv, "--force", "-q", "-t", fmt, "-o", str(written),
                            str(source)], env=environment, check=True)
            name = f"{stem}.{fmt}"
            if piped != written.read_bytes():
                failures += fail(f"{name}: the package on a pipe is not the one in a file")
            if stem == "large" and len(piped) <= 1 << 16:
                failures += fail(f"{name}: {len(piped)} bytes, no more than a pipe holds")
            try:
                with zipfile.ZipFile(io.BytesIO(piped)) as z:
                    bad = z.testzip()
            except zipfile.BadZipFile as e:
                failures += fail(f"{name}: zipfile cannot read it: {e}")
                continue
            if bad is not None:
                failures += fail(f"{name}: zipfile finds {bad} damaged")
            if args.unzip:
                tested = subprocess.run([args.unzip, "-tqq", str(written)], capture_output=True,
                                        text=True)
                if tested.returncode != 0:
                    failures += fail(f"{name}: unzip -t: {tested.stdout}{tested.stderr}")
            headers = local_headers(piped) or []
            if not headers:
                failures += fail(f"{name}: a local header is not where the directory says")
            for i, (part, flags, extra) in enumerate(headers):
                mimetype = fmt == "odt" and i == 0
                if fmt == "odt" and i == 0 and part != "mimetype":
                    failures += fail(f"{name}: the first part is {part}, not mimetype")
                if extra != 0:
                    failures += fail(f"{name}: {part} has an extra field")
                if bool(flags & 0x0008) == mimetype:
                    failures += fail(f"{name}: {part} has its data descriptor flag "
                                     f"{'set' if mimetype else 'clear'}")
    if any(temporary.iterdir()):
        failures += fail(f"files left in TMPDIR: {sorted(p.name for p in temporary.iterdir())}")
    return failures


def main():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("check", choices=["pdf", "pandoc", "python-docx", "zip", "layout"])
    parser.add_argument("--fftconv", required=True)
    parser.add_argument("--soffice")
    parser.add_argument("--pdftotext")
    parser.add_argument("--pdftoppm")
    parser.add_argument("--screenshot", help="pdf: keep the sample's DOCX page here (PNG)")
    parser.add_argument("--pandoc")
    parser.add_argument("--python-docx", help="a Python interpreter that imports docx")
    parser.add_argument("--unzip", help="zip: unzip, which tests each package too")
    parser.add_argument("inputs", nargs="*", type=Path)
    args = parser.parse_intermixed_args()
    work = Path(tempfile.mkdtemp(prefix="fft-readers-"))
    try:
        # layout makes its own documents.
        stems = convert(args.fftconv, args.inputs, work) if args.check != "layout" else []
        check = {"pdf": check_pdf, "pandoc": check_pandoc, "python-docx": check_python_docx,
                 "zip": check_zip, "layout": check_layout}[args.check]
        failures = check(args, work, stems)
    finally:
        shutil.rmtree(work, ignore_errors=True)
    if failures:
        print(f"{failures} failure(s)", file=sys.stderr)
        return 1
    print(f"{args.check}: {len(stems or LAYOUT)} documents read back")
    return 0


if __name__ == "__main__":
    sys.exit(main())
