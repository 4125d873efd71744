#!/usr/bin/env python3
"""fftfilter.convert against fftconv on the CPUs the process is held to:

    python_one_cpu.py [--cpus 0] [--size 100M] [--runs 7] [--format text]

writes one realistic document (documents.py) of --size, then runs, in turn
and --runs times each,

    taskset -c CPUS fftconv -q -t FORMAT DOC          (output discarded)
    taskset -c CPUS python3 python_convert.py DOC FORMAT

and prints each command's median whole-process wall time and the ratio of
fftconv's to the package's (1.00x: as fast). With --cpus 0 the process may
run on one CPU only, where the package decodes its result on the converting
thread; give two CPUs (--cpus 0,1) for the decoding beside the conversion.
The interpreter is /usr/bin/python3 (--python), with PYTHONPATH naming the
build's python/ folder (--package). fftconv's output goes to /dev/null,
which costs it nothing, while the package builds its result in memory.
"""

import argparse
import sys
from pathlib import Path

sys.dont_write_bytecode = True  # keep the source tree clean
import documents  # noqa: E402
import harness  # noqa: E402

HERE = Path(__file__).resolve().parent


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    harness.add_common_arguments(parser)
    parser.add_argument("--cpus", default="0", help="the CPUs, as taskset -c takes them")
    parser.add_argument("--size", type=harness.parse_size, default=100 * harness.MIB)
    parser.add_argument("--runs", type=int, default=7)
    parser.add_argument("--format", default="text")
    parser.add_argument("--python", default="/usr/bin/python3")
    parser.add_argument("--package", default=str(harness.ROOT / "build" / "python"),
                        help="the folder that holds the built fftfilter package")
    args = parser.parse_args()
    fftconv = harness.fftconv_path(args.fftconv)
    if not (Path(args.package) / "fftfilter" / "__init__.py").is_file():
        harness.refuse(f"no fftfilter package in {args.package}: build it, or give --package")
    with harness.work_directory(args.dir) as work:
        harness.require_free_space(work, args.size, "the document")
        document = work / "one_cpu.fft"
        document.write_bytes(documents.document(documents.Random(args.seed), args.size))
        pinned = ["taskset", "-c", args.cpus]
        commands = {
            "fftconv": pinned + [str(fftconv), "-q", "-t", args.format, str(document)],
            "fftfilter": pinned + ["env", f"PYTHONPATH={args.package}", args.python,
                                   str(HERE / "python_convert.py"), str(document), args.format],
        }
        harness.run(commands["fftconv"])  # reads the document into the file cache
        seconds = {name: [] for name in commands}
        for _ in range(args.runs):
            for name, argv in commands.items():
                result = harness.run(argv)
                if result.status != 0:
                    raise SystemExit(harness.describe_failure(argv, result))
                seconds[name].append(result.seconds)
    medians = harness.print_medians(f"{harness.human(args.size)} to {args.format} on CPUs "
                                    f"{args.cpus}, medians of {args.runs}", seconds)
    print(f"  fftconv / fftfilter: {medians['fftconv'] / medians['fftfilter']:.2f}x")
    return 0


if __name__ == "__main__":
    sys.exit(main())
