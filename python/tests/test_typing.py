"""The stubs as mypy --strict reads them: typed code that uses the package
checks clean, and the mistakes it is to catch are each reported."""

import os
import re
import site
import subprocess
import sys
from pathlib import Path

import pytest

import fftfilter
from conftest import ROOT

HERE = Path(__file__).resolve().parent / "typing"


def mypy(tmp_path, source):
    """mypy --strict's error lines for source, as (line, code) pairs, with
    the package found where the tests import it from: an installed one
    through its site-packages (which mypy refuses as a search path), a
    build tree's through MYPYPATH."""
    try:
        import mypy  # noqa: F401
    except ImportError:
        pytest.skip("mypy is not installed (python3-mypy)")
    package = Path(fftfilter.__file__).resolve().parent.parent
    installed = package in {Path(folder).resolve() for folder in site.getsitepackages()}
    outcome = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--show-error-codes", "--no-error-summary",
         "--cache-dir", str(tmp_path / "cache"), str(source)],
        env=os.environ if installed else dict(os.environ, MYPYPATH=str(package)),
        stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True)
    errors = re.findall(r"^[^:\n]+:(\d+): error: .*\[([a-z-]+)\]$", outcome.stdout, re.M)
    assert outcome.returncode == (1 if errors else 0), outcome.stdout
    return sorted((int(line), code) for line, code in errors), outcome.stdout


def test_typed_calls_check_clean_and_run(tmp_path):
    errors, report = mypy(tmp_path, HERE / "usage.py")
    assert errors == [], report
    sys.path.insert(0, str(HERE))
    try:
        import usage
        usage.main(str(ROOT / "samples" / "sample.fft"))
    finally:
        sys.path.remove(str(HERE))


def test_each_mistake_is_reported_on_its_line(tmp_path):
    source = HERE / "mistakes.py"
    expected = [(number, line.rsplit("# error: ", 1)[1].strip())
                for number, line in enumerate(source.read_text().splitlines(), 1)
                if "# error: " in line]
    errors, report = mypy(tmp_path, source)
    assert errors == expected, report
