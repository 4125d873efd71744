#!/usr/bin/env python3
"""Peak memory of fftconv converting large documents, per output format.

fftconv streams a document through the module and its writer, so its memory
must stay flat however large the document is and whatever it holds. This
script writes two documents and runs

    fftconv -q -t FORMAT -o OUT DOC

on each, once per format, one child process per run, and prints each run's
peak resident memory, the most its temporary files held at once (TMPDIR
points at a fresh folder for the run, and the files the program has open
there, anonymous ones included, are sampled as often as its memory) per
input byte, its wall time and throughput:

  text   --size bytes (default 1 GiB): one 64 KiB block of made-up letters
         and reports (see documents.py), repeated.
  fonts  --fonts font changes (default 10 million, 9 bytes each), every one
         to a (font, height) pair of its own: what a writer that keeps one
         record per pair seen has to hold.

Each format is first run over the single text block as well: that run's
peak memory is the baseline, and its output size tells how much disk the
large outputs will take.

The document and the outputs live in a temporary directory under --dir,
removed at the end; the free space there is checked before anything large
is written. Exit status: 0 every run succeeded under --limit, 1 a run failed
or peaked at the limit or above, 2 bad usage or too little disk space.
"""

import argparse
import shutil
import sys
import time

sys.dont_write_bytecode = True  # keep the source tree clean
import documents  # noqa: E402
import harness  # noqa: E402
from harness import MIB, human  # noqa: E402

FORMATS = ("text", "html", "json", "markdown", "docx", "odt", "events")
BLOCK_SIZE = 64 * 1024
FONT_IDS = 1 << 16  # a font id is a 16-bit word
FONT_CHANGE_SIZE = 9
SPARE = 64 * MIB  # kept free beyond the document and the largest output


def parse_args():
    parser = argparse.ArgumentParser(description=__doc__,
                                     formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("formats", nargs="*", metavar="FORMAT",
                        help="output formats to measure: text, html, json, markdown, docx, odt or "
                             "events (default: text html json markdown docx odt)")
    parser.add_argument("--size", type=harness.parse_size, default="1G",
                        help="document size, rounded down to whole 64 KiB blocks "
                             "(K, M, G suffixes; default 1G)")
    parser.add_argument("--fonts", type=int, default=10_000_000, metavar="N",
                        help="distinct font changes in the second document (default 10000000; "
                             "0 leaves it out)")
    parser.add_argument("--limit", type=harness.parse_size, default="32M",
                        help="the peak resident memory every run must stay under (default 32M)")
    harness.add_common_arguments(parser)
    args = parser.parse_args()
    args.formats = args.formats or ["text", "html", "json", "markdown", "docx", "odt"]
    for fmt in args.formats:
        if fmt not in FORMATS:
            parser.error(f"unknown format {fmt!r}: choose from {', '.join(FORMATS)}")
    args.blocks = max(1, args.size // BLOCK_SIZE)
    if not 0 <= args.fonts <= FONT_IDS * 5461:
        parser.error(f"--fonts must be between 0 and {FONT_IDS * 5461}")
    return args


def write_document(path, block, count):
    """count copies of block, written a few MiB at a time."""
    chunk = block * max(1, (4 * MIB) // len(block))
    per_chunk = len(chunk) // len(block)
    with open(path, "wb") as out:
        for _ in range(count // per_chunk):
            out.write(chunk)
        out.write(block * (count % per_chunk))


def write_font_document(path, count):
    """count font changes (2B D1 07 05 FFFF HHHH 00), each to a pair of its
    own: every font id in turn, then the next height (the module divides the
    height word by 6, so 6 * k gives height k), written one height at a
    time."""
    template = bytearray()
    for font_id in range(FONT_IDS):
        template += bytes((0x2B, 0xD1, 0x07, 0x05, font_id >> 8, font_id & 0xFF, 0, 0, 0))
    with open(path, "wb") as out:
        for k in range((count + FONT_IDS - 1) // FONT_IDS):
            word = 6 * k
            template[6::FONT_CHANGE_SIZE] = bytes((word >> 8,)) * FONT_IDS
            template[7::FONT_CHANGE_SIZE] = bytes((word & 0xFF,)) * FONT_IDS
            left = min(FONT_IDS, count - k * FONT_IDS)
            out.write(template[:left * FONT_CHANGE_SIZE])


def convert(fftconv, fmt, doc, out):
    """One measured conversion; the output's size, then the output is removed."""
    argv = [str(fftconv), "-q", "-t", fmt, "-o", str(out), str(doc)]
    temporary = out.parent / "tmp"
    shutil.rmtree(temporary, ignore_errors=True)
    temporary.mkdir()
    result = harness.run(argv, watch_memory=True, temporary_folder=temporary)
    shutil.rmtree(temporary, ignore_errors=True)
    size = out.stat().st_size if out.exists() else 0
    out.unlink(missing_ok=True)
    if result.status != 0:
        print(harness.describe_failure(argv, result), file=sys.stderr)
    return result, size


def rss(result):
    return f"{result.peak_rss / MIB:.1f} MiB" if result.peak_rss else "n/a"


def main():
    args = parse_args()
    fftconv = harness.fftconv_path(args.fftconv)
    block = documents.block(documents.Random(args.seed), BLOCK_SIZE)
    size = len(block) * args.blocks
    fonts_size = args.fonts * FONT_CHANGE_SIZE

    with harness.work_directory(args.dir) as work:
        small_doc = work / "block.fft"
        small_doc.write_bytes(block)
        baseline = {fmt: convert(fftconv, fmt, small_doc, work / f"out.{fmt}")
                    for fmt in args.formats}
        largest_output = max(out_size for _, out_size in baseline.values()) * args.blocks
        # A font change writes at most a few dozen bytes of any format.
        harness.require_free_space(work, size + largest_output + fonts_size * 16 + SPARE,
                                   f"a {human(size)} document, the font document and the "
                                   "largest outputs")

        docs = [("text", work / "large.fft", size,
                 lambda path: write_document(path, block, args.blocks))]
        if args.fonts:
            docs.append(("fonts", work / "fonts.fft", fonts_size,
                         lambda path: write_font_document(path, args.fonts)))
        rows = []
        for name, doc, doc_size, write in docs:
            print(f"writing the {name} document ({human(doc_size)}) in {work} ...", flush=True)
            start = time.perf_counter()
            write(doc)
            print(f"written in {time.perf_counter() - start:.1f} s", flush=True)
            for fmt in args.formats:
                print(f"converting it to {fmt} ...", flush=True)
                result, out_size = convert(fftconv, fmt, doc, work / f"out.{fmt}")
                rows.append((fmt, name, doc_size, baseline[fmt][0], result, out_size))
            doc.unlink()

    print()
    print(f"fftconv: {fftconv}")
    print(f"text document: {human(size)} ({args.blocks} blocks of 64 KiB)")
    if args.fonts:
        print(f"fonts document: {human(fonts_size)} ({args.fonts} distinct font changes)")
    print(f"limit: {human(args.limit)}")
    print()
    header = (f"{'format':<10}{'document':<10}{'RSS 64 KiB':>12}{'peak RSS':>12}"
              f"{'temporary':>12}{'per byte':>10}{'wall s':>9}{'MiB/s':>9}{'output':>12}"
              "  under limit")
    print(header)
    print("-" * len(header))
    all_good = True
    for fmt, name, doc_size, small, result, out_size in rows:
        if small.status != 0 or result.status != 0:
            verdict = f"FAILED (exit {small.status or result.status})"
        elif result.peak_rss == 0:
            verdict = "not measured: the run ended before its memory was seen"
        else:
            verdict = "yes" if result.peak_rss < args.limit else "NO"
        all_good = all_good and verdict == "yes"
        print(f"{fmt:<10}{name:<10}{rss(small):>12}{rss(result):>12}"
              f"{human(result.peak_temporary):>12}{result.peak_temporary / doc_size:>10.3f}"
              f"{result.seconds:>9.2f}{doc_size / MIB / result.seconds:>9.1f}"
              f"{human(out_size):>12}  {verdict}")
    return 0 if all_good else 1


if __name__ == "__main__":
    sys.exit(main())
