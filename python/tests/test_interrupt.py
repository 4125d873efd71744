"""Ctrl-C during a long conversion: KeyboardInterrupt within a moment, not
when the document is over, and nothing left behind."""

import json
import os
import subprocess
import sys

import pytest

from conftest import ROOT

# Converts argv[1] as argv[3] says after a thread of its own has sent the
# process SIGINT (argv[2] seconds into the call); prints how long after the
# signal KeyboardInterrupt came, or that the conversion was over first.
INTERRUPTED = """
import io, json, os, signal, sys, threading, time
import fftfilter
path, after, how = sys.argv[1], float(sys.argv[2]), sys.argv[3]
# Read before the signal can come: CPython may lose a SIGINT that another
# thread sends while the main thread is in one long read of a file.
data = open(path, "rb").read() if how == "bytes" else None
sent = []
def interrupt():
    time.sleep(after)
    sent.append(time.monotonic())
    os.kill(os.getpid(), signal.SIGINT)
calls = {
    "text": lambda: fftfilter.convert(path),
    "docx": lambda: fftfilter.convert(path, "docx"),
    "read": lambda: fftfilter.read(path),
    "output": lambda: fftfilter.convert(path, "docx", output="out.docx"),
    "bytes": lambda: fftfilter.convert(data, "html"),
    "file object": lambda: fftfilter.convert(open(path, "rb"), "markdown"),
}
call = calls[how]
threading.Thread(target=interrupt).start()
try:
    call()
    print(json.dumps({"over": True}))
except KeyboardInterrupt:
    print(json.dumps({"over": False, "delay": time.monotonic() - sent[0]}))
"""

# Within 100 ms of the signal, with 100 ms more for a loaded machine (or a
# sanitizer's): the conversion stops within one poll (10 ms) and a buffer.
WITHIN = 0.2


@pytest.fixture(scope="module")
def long_document(tmp_path_factory):
    """A generated document of 96 MiB: some half a second of converting to
    text, longer to the other formats."""
    sys.path.insert(0, str(ROOT / "bench"))
    import documents  # the benchmarks' seeded generator
    letter = documents.document(documents.Random(11), 1 << 20)
    path = tmp_path_factory.mktemp("long") / "long.fft"
    with open(path, "wb") as out:
        for _ in range(96):
            out.write(letter)
    return path


# How the document is given and converted, and when the signal comes: a
# file object's copy into a temporary file is made first.
@pytest.mark.parametrize("how,after", [
    ("text", 0.05), ("docx", 0.05), ("read", 0.05), ("output", 0.05), ("bytes", 0.05),
    ("file object", 0.25),
])
def test_ctrl_c_stops_a_long_conversion_at_once(tmp_path, long_document, how, after):
    # The temporary folder of the child is its own: a file object's copy,
    # or anything else a conversion would leave, would be there.
    temporary = tmp_path / "tmp"
    temporary.mkdir()
    child = subprocess.run(
        [sys.executable, "-c", INTERRUPTED, str(long_document), str(after), how],
        env=dict(os.environ, TMPDIR=str(temporary)), stdout=subprocess.PIPE, text=True,
        cwd=tmp_path, timeout=60)
    outcome = json.loads(child.stdout)
    assert not outcome["over"], "the conversion was over before the signal"
    assert outcome["delay"] < WITHIN, outcome
    assert sorted(os.listdir(tmp_path)) == ["tmp"] and os.listdir(temporary) == []
