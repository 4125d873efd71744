"""The package as a user installs it: pip, run from an empty folder,
installing its source distribution (made from a copy of the project with
python3 -m build) or the folder python/ of a copy of the project (the
README's line) into a virtual environment of Debian's interpreter that sees
Debian's packages, with no package index. The installed package, imported
from the environment's site-packages with the sources gone, converts the
sample as fftconv does, passes the package's tests and has the project's
version both in its metadata and as fftfilter.__version__."""

import importlib.util
import json
import os
import shutil
import subprocess
import sys
import tarfile

import pytest

from conftest import ROOT

# Folders of a working copy that are not the project's sources.
NOT_SOURCES = shutil.ignore_patterns(".git", "build*", "__pycache__", "*.egg-info", ".cache")
# What a working copy holds beside its sources, planted in the copy the
# sdist is made from: Git's folder, build trees (pip's in python/ too),
# Python's caches, an earlier sdist, benchmark results.
LITTER = (".git/HEAD", "build/CMakeCache.txt", "build-asan/lib/libfftfilter.so",
          "python/build/temp.linux-x86_64-cpython-311/cmake/CMakeCache.txt",
          "python/dist/fftfilter-0.0.9.tar.gz",
          "src/__pycache__/stray.cpython-311.pyc",
          "python/fftfilter/__pycache__/__init__.cpython-311.pyc", "bench/results.json")
# Parts of the project the package's build does not read.
NOT_BUILT = ("tests", "bench", "fuzz", "samples", "scripts", "python/tests")
# The package's tests that need no more than the package and fftconv.
PACKAGE_TESTS = ("test_api.py", "test_threads.py", "test_process.py", "test_memory.py",
                 "test_interrupt.py", "test_typing.py")

# Run in the environment: where the package was imported from and what
# its metadata says.
INSTALLED = """
import importlib.metadata, json, sys, fftfilter
files = importlib.metadata.files("fftfilter")
json.dump({"file": fftfilter.__file__, "prefix": sys.prefix,
           "version": fftfilter.__version__,
           "metadata_version": importlib.metadata.version("fftfilter"),
           "licence": [f.read_text() for f in files if f.name == "LICENSE"],
           "readme": importlib.metadata.metadata("fftfilter").get_payload()}, sys.stdout)
"""
# Runs pytest on the package imported from the environment's site-packages.
RUN_TESTS = """
import sys, fftfilter, pytest
assert fftfilter.__file__.startswith(sys.prefix + "/"), fftfilter.__file__
sys.exit(pytest.main(sys.argv[1:]))
"""


def environment():
    """The environment a user's shell has: no build tree of ours on the
    path, no package index."""
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "FFTFILTER_MODULE")}
    env["PIP_NO_INDEX"] = "1"
    return env


def holds(members, name):
    return any(m == name or m.startswith(name + "/") for m in members)


@pytest.fixture(scope="module")
def sdist(tmp_path_factory):
    """The source distribution of a copy of the project, its litter
    planted; the copy is removed once the sdist is made."""
    if importlib.util.find_spec("build") is None:
        pytest.skip("no python3 -m build here (Debian: python3-build)")
    work = tmp_path_factory.mktemp("sdist")
    project = work / "project"
    shutil.copytree(ROOT, project, ignore=NOT_SOURCES, symlinks=True)
    for name in LITTER:
        (project / name).parent.mkdir(parents=True, exist_ok=True)
        (project / name).write_text("litter\n")
    made = subprocess.run([sys.executable, "-m", "build", "--sdist", "--no-isolation",
                           "--outdir", str(work / "dist"), str(project / "python")],
                          capture_output=True, text=True, env=environment(), cwd=work)
    assert made.returncode == 0, made.stdout + made.stderr
    shutil.rmtree(project)
    (archive,) = (work / "dist").glob("fftfilter-*.tar.gz")
    return archive


def test_sdist_holds_the_project_and_nothing_a_working_copy_holds_beside_it(sdist):
    top = sdist.name[:-len(".tar.gz")]
    with tarfile.open(sdist) as tar:
        entries = tar.getmembers()
    assert all(e.name == top or e.name.startswith(top + "/") for e in entries)
    members = {e.name[len(top) + 1:] for e in entries}
    for name in LITTER + NOT_BUILT:
        assert not holds(members, "project/" + name), name
    for name in ("build", "dist"):  # pip's in-tree build of python/, an earlier sdist
        assert not holds(members, name), name
    # The package's Python sources once, where the CMake build reads them.
    assert not holds(members, "fftfilter")
    assert holds(members, "project/python/fftfilter/__init__.py")
    # README.md and LICENSE, links in python/, are files here.
    assert [e.name for e in entries if not (e.isfile() or e.isdir())] == []
    assert {"README.md", "LICENSE", "PKG-INFO", "pyproject.toml", "setup.py"} <= members


@pytest.mark.parametrize("source", ["sdist", "folder"])
def test_pip_installs_a_package_of_the_projects_version_that_converts_as_fftconv(
        source, request, tmp_path, fftconv):
    version = os.environ.get("FFT_PROJECT_VERSION")
    if not version:
        pytest.skip("FFT_PROJECT_VERSION names no version of the project to compare with")
    venv = tmp_path / "venv"
    made = subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(venv)],
                          capture_output=True, text=True)
    if made.returncode != 0 or not (venv / "bin" / "pip").exists():
        pytest.skip("no venv with pip here (Debian: python3-venv, python3-pip): "
                    + made.stderr.strip())
    if source == "sdist":
        target, sources = request.getfixturevalue("sdist"), None
    else:  # the README's line, pip install ./python, in a copy of the project
        sources = tmp_path / "project"
        shutil.copytree(ROOT, sources, ignore=NOT_SOURCES, symlinks=True)
        target = sources / "python"
    empty = tmp_path / "empty"
    empty.mkdir()
    env = environment()
    installed = subprocess.run(
        [str(venv / "bin" / "pip"), "install", "--no-build-isolation", "--quiet", str(target)],
        capture_output=True, text=True, env=env, cwd=empty)
    assert installed.returncode == 0, installed.stdout + installed.stderr
    if sources:
        shutil.rmtree(sources)  # the package must not need the sources it was built from
    python = str(venv / "bin" / "python")

    looked = subprocess.run([python, "-c", INSTALLED], capture_output=True, text=True, env=env,
                            cwd=empty)
    assert looked.returncode == 0, looked.stderr
    seen = json.loads(looked.stdout)
    assert seen["file"].startswith(seen["prefix"] + "/") and "/site-packages/" in seen["file"]
    assert (seen["version"], seen["metadata_version"]) == (version, version)
    assert seen["licence"] == [(ROOT / "LICENSE").read_text()]
    assert seen["readme"] == (ROOT / "docs" / "python.md").read_text()

    sample = ROOT / "samples" / "sample.fft"
    script = "import sys, fftfilter\nsys.stdout.buffer.write(fftfilter.convert(sys.argv[1]).encode())\n"
    converted = subprocess.run([python, "-c", script, str(sample)], capture_output=True, env=env,
                               cwd=empty)
    assert converted.returncode == 0, converted.stderr.decode()
    assert converted.stdout == fftconv(sample)

    tests = ROOT / "python" / "tests"
    ran = subprocess.run([python, "-c", RUN_TESTS, "-q", "-p", "no:cacheprovider",
                          *(str(tests / name) for name in PACKAGE_TESTS)],
                         capture_output=True, text=True, env=env, cwd=empty)
    assert ran.returncode == 0, ran.stdout[-4000:] + ran.stderr[-4000:]
