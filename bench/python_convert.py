#!/usr/bin/env python3
"""One conversion through the Python package, for bench/run's python section:

    python_convert.py [--time] DOCUMENT FORMAT

converts DOCUMENT (by path, so it is read through the host file) with
fftfilter.convert and prints the size of the result, in characters for the
text formats and bytes for docx and odt. With --time it also prints the
seconds the call took, measured around it inside the interpreter, on
standard error as "convert: SECONDS". Run it with the interpreter the
package was built for and PYTHONPATH naming the build's python/ folder.

bench/run times this whole process, the interpreter's start and the import
included, against fftconv writing the same document to /dev/null: the
package's figure also holds what fftconv never pays, a result built in
memory (a str of 1, 2 or 4 bytes a character, in fresh pages). The seconds
of the call alone show how much of the process the start and the end take.
"""

import sys
import time

import fftfilter


def main():
    args = sys.argv[1:]
    timing = args[:1] == ["--time"]
    if timing:
        args = args[1:]
    if len(args) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    start = time.perf_counter()
    result = fftfilter.convert(args[0], args[1])
    seconds = time.perf_counter() - start
    print(len(result))
    if timing:
        print(f"convert: {seconds:.6f}", file=sys.stderr)
    return 0


if __name__ == "__main__":
    sys.exit(main())
