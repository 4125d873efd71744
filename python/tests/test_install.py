"""The README's install line, as a user runs it: a virtual environment of
Debian's interpreter that sees Debian's packages, and pip building the
package from a copy of the project with no package index; the installed
package then converts the sample as fftconv does, imported from outside
the project."""

import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import ROOT

# Folders of a working copy that are not the project's sources.
NOT_SOURCES = shutil.ignore_patterns(".git", "build*", "__pycache__", "*.egg-info", ".cache")


def test_pip_installs_a_package_that_converts_as_fftconv(tmp_path, fftconv):
    venv = tmp_path / "venv"
    made = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                          capture_output=True, text=True)
    if made.returncode != 0 or not (venv / "bin" / "pip").exists():
        pytest.skip("no venv with pip here (Debian: python3-venv, python3-pip): "
                    + made.stderr.strip())
    project = tmp_path / "project"
    shutil.copytree(ROOT, project, ignore=NOT_SOURCES, symlinks=True)
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "FFTFILTER_MODULE")}
    env["PIP_NO_INDEX"] = "1"  # nothing comes from a package index
    installed = subprocess.run(
        [str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--quiet",
         str(project / "python")], capture_output=True, text=True, env=env, cwd=tmp_path)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    shutil.rmtree(project)  # the package must not need the sources it was built from

    sample = ROOT / "samples" / "sample.fft"
    script = ("import sys, fftfilter\n"
              "assert '/site-packages/' in fftfilter.__file__, fftfilter.__file__\n"
              "sys.stdout.buffer.write(fftfilter.convert(sys.argv[1]).encode())\n")
    converted = subprocess.run([str(venv / "bin" / "python"), "-c", script, str(sample)],
                               capture_output=True, env=env, cwd=tmp_path)
    assert converted.returncode == 0, converted.stderr.decode()
    assert converted.stdout == fftconv(sample)
