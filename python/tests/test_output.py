"""convert(..., output=PATH): the result written to a file as fftconv -o
writes it, complete or not at all, and the outputs it refuses."""

import os
import resource
import signal

import pytest

import fftfilter
from conftest import ROOT
from test_api import BytesPath, _in_child, naming

SAMPLE = ROOT / "samples" / "sample.fft"


def _returned(source, to):
    result = fftfilter.convert(source, to)
    return result if isinstance(result, bytes) else result.encode()


@pytest.mark.parametrize("to", fftfilter.FORMATS)
def test_the_file_holds_what_convert_returns(tmp_path, to):
    out = tmp_path / ("out." + to)
    for given in (str(out), out, os.fsencode(out), BytesPath(os.fsencode(out))):
        assert fftfilter.convert(SAMPLE, to, output=given) is None
        assert out.read_bytes() == _returned(SAMPLE, to), type(given).__name__
    # From bytes too, over the file the last call left.
    data = SAMPLE.read_bytes()
    assert fftfilter.convert(data, to, output=out) is None
    assert out.read_bytes() == _returned(data, to)


def test_a_name_that_is_not_utf8_and_a_device_are_written(tmp_path):
    out = os.path.join(os.fsencode(tmp_path), b"caf\xe9.txt")
    fftfilter.convert(SAMPLE, output=out)
    with open(out, "rb") as written:
        assert written.read() == fftfilter.convert(SAMPLE).encode()
    fftfilter.convert(SAMPLE, output=os.devnull)  # written in place, never replaced
    assert os.path.exists(os.devnull) and not os.path.isfile(os.devnull)


def test_a_code_page_that_is_not_known_still_warns(tmp_path):
    unknown = tmp_path / "unknown.fft"
    unknown.write_bytes(naming(65000))
    with pytest.warns(UserWarning, match="65000") as caught:
        fftfilter.convert(unknown, output=tmp_path / "out.txt")
    assert caught[0].filename == __file__
    assert (tmp_path / "out.txt").read_text() == "F¦ ¢\n"


def _refusals(folder):
    """(output, the exception, words of its message) for each output that is
    refused before anything is written; the input is folder/in.fft."""
    source = folder / "in.fft"
    (folder / "sub").mkdir()
    (folder / "dangling").symlink_to(folder / "nowhere")
    (folder / "to-input").symlink_to(source)
    return [
        (source, ValueError, "is the input"),
        (folder / "to-input", ValueError, "is the input"),
        (folder / "sub", IsADirectoryError, "Is a directory"),
        (folder / "missing" / "out.txt", FileNotFoundError, "No such file or directory"),
        (folder / "dangling", FileNotFoundError, "does not exist"),
        (str(folder / "out.txt") + "\0junk", ValueError, "embedded null byte"),
    ]


def test_refused_outputs_leave_everything_as_it_was(tmp_path):
    source = tmp_path / "in.fft"
    source.write_bytes(SAMPLE.read_bytes())
    for output, error, words in _refusals(tmp_path):
        before = sorted(os.listdir(tmp_path))
        with pytest.raises(error, match=words):
            fftfilter.convert(source, output=output)
        assert sorted(os.listdir(tmp_path)) == before, output
        assert source.read_bytes() == SAMPLE.read_bytes()
    assert not (tmp_path / "missing").exists()  # no folder is made for a mistyped name


def _converting_past_a_file_size_limit(source, output, limit):
    """The outcome of converting source to output where no file may grow
    past limit bytes: the write fails there (EFBIG) halfway through."""
    signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
    resource.setrlimit(resource.RLIMIT_FSIZE, (limit, limit))
    try:
        fftfilter.convert(source, output=output)
    except OSError as error:
        return type(error).__name__, error.errno, str(error)
    return "converted", 0, ""


def test_a_failed_conversion_leaves_the_old_file_and_no_new_one(tmp_path):
    source = tmp_path / "large.fft"
    source.write_bytes(b"\xC1\xC2\xC3\x40" * (1 << 18))  # 1 MiB of text out
    folder = tmp_path / "out"
    folder.mkdir()
    old = folder / "large.txt"
    old.write_bytes(b"the last output\n")
    outcome = _in_child(_converting_past_a_file_size_limit, str(source), str(old), 64 << 10)
    assert outcome[:2] == ("OSError", 27) and str(old) in outcome[2], outcome  # EFBIG
    assert os.listdir(folder) == ["large.txt"]
    assert old.read_bytes() == b"the last output\n"
    # With no limit the same conversion replaces it.
    fftfilter.convert(source, output=old)
    assert old.read_bytes() == fftfilter.convert(source).encode()

