#!/usr/bin/env python3
"""fftfilter.read against fftfilter.convert(..., "json") on one document:

    python_read.py [--size 20M] [--runs 7] [--seed 1]

writes one realistic document (documents.py) of --size, then times, in turn
and --runs times each, inside this interpreter,

    fftfilter.convert(DOC, "json")   the json output as one str
    fftfilter.read(DOC)              the same output made into a Document

and prints each call's median wall time, the paragraphs and runs read, and
the ratio of read's time to convert's (2.00x: half as fast). Each result is
dropped and the collector run before the next call, outside the timing.
Run it with the interpreter the package was built for (/usr/bin/python3)
and PYTHONPATH naming the build's python/ folder.
"""

import argparse
import gc
import os
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # keep the source tree clean
import documents  # noqa: E402
import harness  # noqa: E402

import fftfilter  # noqa: E402


def timed(call):
    gc.collect()
    start = time.perf_counter()
    result = call()
    seconds = time.perf_counter() - start
    return seconds, result


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--size", type=harness.parse_size, default=20 * harness.MIB)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--seed", type=int, default=1)
    args = parser.parse_args()
    with tempfile.TemporaryDirectory(prefix="fftfilter-read-") as work:
        document = os.path.join(work, "read.fft")
        with open(document, "wb") as out:
            out.write(documents.document(documents.Random(args.seed), args.size))
        fftfilter.convert(document, "json")  # the document into the file cache
        times = {"convert json": [], "read": []}
        for _ in range(args.runs):
            seconds, result = timed(lambda: fftfilter.convert(document, "json"))
            times["convert json"].append(seconds)
            del result
            seconds, doc = timed(lambda: fftfilter.read(document))
            times["read"].append(seconds)
            paragraphs = len(doc.paragraphs)
            runs = sum(len(p.runs) for p in doc.paragraphs)
            del doc
    medians = harness.print_medians(f"{harness.human(args.size)}: {paragraphs} paragraphs, "
                                    f"{runs} runs; medians of {args.runs}", times)
    print(f"  read / convert json: {medians['read'] / medians['convert json']:.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
