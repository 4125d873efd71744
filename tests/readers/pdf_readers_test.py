#!/usr/bin/env python3
"""The pdf output read by the tools its users read it with.

Every input (the sample, the corpus, the everyday examples of
samples/make_examples.py) is converted with fftconv in a batch, then:

  qpdf --check   finds no error and no warning
  pdffonts       lists every font embedded, subset and with a ToUnicode map
  pdfinfo -meta  shows the PDF/A-2u identification
  pdftotext      -layout gives, line by line, the words of
                 fftconv -t text --line-ends newline (blank lines and pages
                 aside)
  pdftoppm       renders every page
  pdfinfo        -struct reads a Document of P elements, with no warning

and, over the sample: --paper a4 gives A4 pages, and a batch where
fontconfig finds no font fails each document alone with one line that
names the font and its Debian package.
"""
import argparse
import os
import re
import subprocess
import sys
import tempfile
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "samples"))
import make_examples  # noqa: E402


def fail(message):
    print(f"FAIL: {message}", file=sys.stderr)
    sys.exit(1)


def run(command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, timeout=240, **kwargs)


def words_by_line(text):
    """The printed lines that show something, each without its blanks."""
    lines = ("".join(line.split()) for line in text.replace("\f", "\n").split("\n"))
    return [line for line in lines if line]


def check_document(tools, pdf, text):
    name = pdf.name
    check = run([tools.qpdf, "--check", str(pdf)])
    if check.returncode != 0 or "WARNING" in check.stdout + check.stderr:
        fail(f"{name}: qpdf --check: {check.stdout}{check.stderr}")
    want = words_by_line(text.read_text(encoding="utf-8"))
    fonts = run([tools.pdffonts, str(pdf)]).stdout.splitlines()[2:]
    if want and not fonts:
        fail(f"{name}: no font")
    for row in fonts:
        columns = row.split()
        # name, type (two words), encoding, emb, sub, uni, object, generation
        if columns[-5:-2] != ["yes", "yes", "yes"] or not re.match(r"[A-Z]{6}\+", columns[0]):
            fail(f"{name}: a font not embedded, subset and mapped: {row}")
    meta = run([tools.pdfinfo, "-meta", str(pdf)]).stdout
    if ("<pdfaid:part>2</pdfaid:part>" not in meta
            or "<pdfaid:conformance>U</pdfaid:conformance>" not in meta):
        fail(f"{name}: no PDF/A-2u identification in {meta}")
    got = words_by_line(run([tools.pdftotext, "-layout", str(pdf), "-"]).stdout)
    if got != want:
        fail(f"{name}: pdftotext's lines are not the text format's:\n{got}\n{want}")
    structure = run([tools.pdfinfo, "-struct", str(pdf)])
    elements = {line.strip() for line in structure.stdout.splitlines()}
    if structure.stderr or (want and elements != {"Document", "P (block)"}):
        fail(f"{name}: pdfinfo -struct: {structure.stderr[:2000]}{sorted(elements)[:10]}")
    pages = int(re.search(r"^Pages:\s+(\d+)", run([tools.pdfinfo, str(pdf)]).stdout,
                          re.M).group(1))
    with tempfile.TemporaryDirectory() as images:
        render = run([tools.pdftoppm, "-png", "-r", "20", str(pdf), f"{images}/page"])
        rendered = len(list(Path(images).glob("page*.png")))
        if render.returncode != 0 or render.stderr or rendered != pages:
            fail(f"{name}: pdftoppm rendered {rendered} of {pages} pages: {render.stderr}")


def main():
    parser = argparse.ArgumentParser()
    for tool in ("fftconv", "qpdf", "pdffonts", "pdfinfo", "pdftotext", "pdftoppm"):
        parser.add_argument(f"--{tool}", required=True)
    parser.add_argument("inputs", nargs="+", type=Path)
    tools = parser.parse_args()
    with tempfile.TemporaryDirectory() as folder:
        work = Path(folder)
        examples = work / "examples"
        examples.mkdir()
        make_examples.main(["make_examples", str(examples)])
        inputs = [str(p) for p in tools.inputs] + [str(p) for p in sorted(examples.glob("*.fft"))]
        for fmt, options in (("pdf", []), ("text", ["--line-ends", "newline"])):
            done = run([tools.fftconv, "--force", "-q", "-t", fmt, *options, "-o",
                        str(work / fmt)] + inputs)
            if done.returncode != 0:
                fail(f"fftconv -t {fmt}: {done.stderr}")
        pdfs = sorted((work / "pdf").rglob("*.pdf"))
        if len(pdfs) != len(inputs):
            fail(f"{len(pdfs)} PDF files for {len(inputs)} inputs")
        for pdf in pdfs:
            text = work / "text" / pdf.relative_to(work / "pdf").with_suffix(".txt")
            check_document(tools, pdf, text)

        sample = str(tools.inputs[-1])
        a4 = work / "a4.pdf"
        run([tools.fftconv, "-t", "pdf", "--paper", "a4", "-o", str(a4), sample])
        size = re.search(r"^Page size:\s+(.*)$", run([tools.pdfinfo, str(a4)]).stdout, re.M)
        if size is None or not size.group(1).startswith("595.28 x 841.89"):
            fail(f"--paper a4: {size and size.group(1)}")

        # fontconfig with no font folder finds no Liberation Mono.
        config = work / "fonts.conf"
        config.write_text(f"<fontconfig><cachedir>{work}/cache</cachedir></fontconfig>\n")
        env = dict(os.environ, FONTCONFIG_FILE=str(config))
        missing = run([tools.fftconv, "-t", "pdf", "-o", str(work / "missing"), sample,
                       str(tools.inputs[0])], env=env)
        lines = [line for line in missing.stderr.splitlines() if line.startswith("fftconv: cannot")]
        if missing.returncode != 1 or len(lines) != 2 or not all(
                "Liberation Mono" in line and "fonts-liberation2" in line for line in lines):
            fail(f"without the font: exit {missing.returncode}: {missing.stderr}")
    print("pdf readers: all documents read back")


if __name__ == "__main__":
    main()
