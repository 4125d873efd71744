"""The memory a conversion takes beyond its input, measured as the growth of
a child process's peak resident size over what it held before the call."""

import gc
import json
import subprocess
import sys
import tempfile

import pytest

import fftfilter

# Prints the child's peak growth over the call, in bytes. The input is made
# (bytes) or opened (a file object) before the peak it grows from is taken.
# Further arguments are the call's keywords, NAME=VALUE.
MEASURED = """
import json, resource, sys
import fftfilter
kind, path, call = sys.argv[1], sys.argv[2], sys.argv[3]
keywords = dict(word.split("=", 1) for word in sys.argv[4:])
if kind == "bytes":
    source = open(path, "rb").read()
elif kind == "file":
    source = open(path, "rb")
else:
    source = path
before = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
result = getattr(fftfilter, call)(source, **keywords)
after = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss
print(json.dumps((after - before) * 1024))
"""


def _growth(kind, path, call, **keywords):
    run = subprocess.run([sys.executable, "-c", MEASURED, kind, str(path), call,
                          *("%s=%s" % item for item in keywords.items())], check=True,
                         stdout=subprocess.PIPE, timeout=120)
    return json.loads(run.stdout)


@pytest.mark.parametrize("kind", ["path", "bytes", "file"])
def test_converting_holds_the_output_once_beside_the_input(tmp_path, kind):
    # 50 MiB in, 50 MiB of text out: the str of the result, and at most an
    # eighth more, whatever the input is given as (bytes are read where
    # they are, a file object's bytes are not kept twice).
    document = tmp_path / "large.fft"
    document.write_bytes(b"\xC1\xC2\xC3\x40" * (50 << 18))
    size = document.stat().st_size
    assert _growth(kind, document, "convert") < size * 9 // 8


@pytest.mark.parametrize("to", ["text", "docx"])
def test_converting_to_a_file_holds_none_of_the_result(tmp_path, to):
    # 50 MiB in, 50 MiB of text (or a document part of more, for docx)
    # written: the output streams to the file, so the peak grows by a few
    # buffers, not by the result.
    document = tmp_path / "large.fft"
    document.write_bytes(b"\xC1\xC2\xC3\x40" * (50 << 18))
    size = document.stat().st_size
    assert _growth("path", document, "convert", to=to, output=tmp_path / "out") < size // 8
    assert (tmp_path / "out").stat().st_size > 0


def test_reading_many_small_paragraphs_takes_little_per_paragraph(tmp_path):
    # 100,000 one-letter paragraphs, 200 KB: each paragraph's objects and its
    # share of the json decoded into them, some 200 bytes, not the tree of
    # dicts and the objects made from it (over 500 bytes).
    document = tmp_path / "paragraphs.fft"
    document.write_bytes(b"\xC1\x0D" * 100_000)
    size = document.stat().st_size
    assert _growth("path", document, "read") < size * 150


def test_a_large_file_object_goes_through_a_temporary_file_that_is_removed(tmp_path,
                                                                          monkeypatch):
    spools = tmp_path / "spools"
    spools.mkdir()
    monkeypatch.setattr(tempfile, "tempdir", str(spools))
    document = tmp_path / "large.fft"
    document.write_bytes(b"\xC1\xC2\xC3\x40\x0D" * (4 << 20))  # 20 MiB
    with open(document, "rb") as file:
        assert fftfilter.convert(file) == fftfilter.convert(document)
    with open(document, "rb") as file:
        stream = fftfilter.events(file)
    assert [next(stream).line for _ in range(50)] == [
        e.line for e, _ in zip(fftfilter.events(document), range(50))]
    del stream
    gc.collect()
    # A refused input is told by the object's name, and its copy removed too.
    memo = tmp_path / "memo.txt"
    memo.write_bytes(b"Dear reader, this memo came over in text mode.\n" * (400 << 10))
    with open(memo, "rb") as file, pytest.raises(fftfilter.NotFFTError, match="memo.txt"):
        fftfilter.convert(file)
    assert list(spools.iterdir()) == []
