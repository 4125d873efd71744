"""Shared fixtures: the documents (the sample and the corpus) and fftconv,
whose output every conversion of the package must match."""

import os
import subprocess
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
DOCUMENTS = sorted((ROOT / "tests" / "corpus").glob("*.fft")) + [ROOT / "samples" / "sample.fft"]
# Made to show bytes real documents do not hold: converted with force.
FORCED = {"text"}


def fftconv_path():
    path = os.environ.get("FFTCONV")
    if not path:
        pytest.skip("FFTCONV names no fftconv to compare with")
    return path


@pytest.fixture(scope="session")
def fftconv():
    """Runs fftconv with args (bytes passed as they are); returns its
    standard output (bytes)."""
    path = fftconv_path()

    def run(*args):
        words = [a if isinstance(a, bytes) else str(a) for a in args]
        return subprocess.run([path, "-q", *words], check=True,
                              stdout=subprocess.PIPE).stdout

    return run


def forced(document):
    return Path(document).stem in FORCED
