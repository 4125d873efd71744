"""The memory a conversion takes beyond its input, measured as the growth of
a child process's peak resident size over what it held before the call."""

import json
import subprocess
import sys

# Prints the child's peak growth over the call, in bytes. The input is made
# (bytes) or opened (a file object) before the peak it grows from is taken.
MEASURED = """
import json, resource, sys
import fftfilter
kind, path, call = sys.argv[1], sys.argv[2], sys.argv[3]
if kind == "bytes":
    source = open(path, "rb").read()
elif kind == "file":
    source = open(path, "rb")
else:
    source = path
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
result = getattr(fftfilter, call)(source)
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps((after - before) * 1024))
"""


def _growth(kind, path, call):
    run = subprocess.run([sys.executable, "-c", MEASURED, kind, str(path), call], check=True,
                         stdout=subprocess.PIPE, timeout=120)
    return json.loads(run.stdout)


def test_reading_many_small_paragraphs_takes_little_per_paragraph(tmp_path):
    # 100,000 one-letter paragraphs, 200 KB: each paragraph's objects and its
    # share of the json decoded into them, some 200 bytes, not the tree of
    # dicts and the objects made from it (over 500 bytes).
    document = tmp_path / "paragraphs.fft"
    document.write_bytes(b"\xC1\x0D" * 100_000)
    size = document.stat().st_size
    assert _growth("path", document, "read") < size * 150
