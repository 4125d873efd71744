"""The package over a process's life: an interpreter that exits while a
daemon thread converts, and a child of fork holding an events iterator."""

import subprocess
import sys

import pytest

from conftest import ROOT

# A daemon thread converting over and over while the interpreter exits: the
# module, code pages and writers it is using must outlive the exit.
EXITING_WHILE_CONVERTING = """
import sys, threading, time
import fftfilter
source, to = sys.argv[1], sys.argv[2]
started = threading.Event()
def convert():
    started.set()
    while True:
        fftfilter.convert(source, to)
threading.Thread(target=convert, daemon=True).start()
started.wait()
time.sleep(0.05)
"""


@pytest.fixture(scope="module")
def letters(tmp_path_factory):
    """A generated document of 6 MiB: long enough for a conversion to be in
    flight when the interpreter exits, and for text to be decoded on a
    thread of its own."""
    sys.path.insert(0, str(ROOT / "bench"))
    import documents  # the benchmarks' seeded generator
    path = tmp_path_factory.mktemp("exit") / "letters.fft"
    path.write_bytes(documents.document(documents.Random(7), 256 << 10) * 24)
    return path


@pytest.mark.parametrize("to", ["text", "docx", "json"])
def test_exiting_while_a_daemon_thread_converts_is_clean(letters, to):
    runs = [subprocess.Popen([sys.executable, "-c", EXITING_WHILE_CONVERTING, str(letters), to],
                             stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            for _ in range(20)]
    outcomes = [(run.wait(timeout=60), run.communicate()[1]) for run in runs]
    assert outcomes == [(0, b"")] * len(runs)

