#!/usr/bin/env python3
"""One conversion through the Python package, for bench/run's python section:

    python_convert.py DOCUMENT FORMAT

converts DOCUMENT (by path, so it is read through the host file) with
fftfilter.convert and prints the size of the result, in characters for the
text formats and bytes for docx and odt. Run it with the interpreter the
package was built for and PYTHONPATH naming the build's python/ folder.

bench/run times this whole process, the interpreter's start and the import
included, against fftconv writing the same document to /dev/null: the
package's figure also holds what fftconv never pays, a result built in
memory (a str of 1, 2 or 4 bytes a character, in fresh pages).
"""

import sys

import fftfilter


def main():
    if len(sys.argv) != 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    print(len(fftfilter.convert(sys.argv[1], sys.argv[2])))
    return 0


if __name__ == "__main__":
    sys.exit(main())
