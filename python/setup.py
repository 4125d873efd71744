"""Builds the fftfilter package: CMake builds the extension, the filter
module and libfftut.so from the project around this folder, and the files
land in the package beside its Python sources. pyproject.toml says what the
package is; this file how it is built.

    pip install --no-build-isolation ./python
    /usr/bin/python3 -m build --sdist --no-isolation python

The project travels inside its source distribution, in project/: the sdist's
root is this folder's setup files, and the CMake build and the package's
Python sources are read from project/ there, from this folder's parent in
the project itself.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext
from setuptools.command.sdist import sdist

HERE = Path(__file__).resolve().parent
BUNDLED = Path("project")
ROOT = HERE / BUNDLED if (HERE / BUNDLED).is_dir() else HERE.parent
NATIVE = ("libfftfilter.module.so", "libfftut.so.0")

# What the CMake build of the package reads (tests, benchmarks and fuzzers
# off), and the documents the package's metadata and its users read.
PROJECT_PARTS = ("CMakeLists.txt", "LICENSE", "README.md", "cmake", "include", "src", "fftut",
                 "events", "host", "formats", "convert", "fftconv", "docs",
                 "python/CMakeLists.txt", "python/src", "python/fftfilter")
NOT_SOURCES = shutil.ignore_patterns("__pycache__", "*.egg-info", "*.swp", "compile_commands.json")


def project_version():
    """The project's version, written once in the public header
    (FFTFILTER_VERSION_STRING), from which CMake's project() takes it and
    the extension is built with it."""
    header = ROOT / "include" / "fftfilter.h"
    found = re.search(r'^#define FFTFILTER_VERSION_STRING "([0-9]+\.[0-9]+\.[0-9]+)"$',
                      header.read_text(encoding="utf-8"), re.MULTILINE)
    if not found:
        raise SystemExit('%s: no #define FFTFILTER_VERSION_STRING "X.Y.Z" line' % header)
    return found.group(1)


def from_here(path):
    """path as setuptools takes it: relative to this folder."""
    return os.path.relpath(path, HERE)


class CMakeBuild(build_ext):
    """Runs the project's CMake build of the package for this interpreter."""

    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DFFT_BUILD_PYTHON=ON", "-DFFT_BUILD_TESTS=OFF",
                     "-DPython3_EXECUTABLE=" + sys.executable]
        try:  # the pybind11 of the interpreter built for
            import pybind11
            configure.append("-Dpybind11_DIR=" + pybind11.get_cmake_dir())
        except ImportError:
            pass
        subprocess.run(configure, check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "fftfilter_python",
                        "-j%d" % (len(os.sched_getaffinity(0)) or 1)], check=True)
        built = build / "python" / "fftfilter"
        target = Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        shutil.copy2(next(built.glob("_native*.so")), self.get_ext_fullpath(ext.name))
        for name in NATIVE:
            shutil.copy2(built / name, target / name)


class SourceDistribution(sdist):
    """A source distribution that holds the project it is built from, in
    project/, the package's Python sources there only. README.md and
    LICENSE, links here, are copied as the files they name."""

    def make_release_tree(self, base_dir, files):
        package = Path(from_here(ROOT / "python" / "fftfilter"))
        outside = [name for name in files
                   if package not in Path(name).parents and BUNDLED not in Path(name).parents]
        super().make_release_tree(base_dir, outside)
        for part in PROJECT_PARTS:
            source, copy = ROOT / part, Path(base_dir) / BUNDLED / part
            if source.is_dir():
                shutil.copytree(source, copy, ignore=NOT_SOURCES)
            else:
                copy.parent.mkdir(parents=True, exist_ok=True)
                shutil.copy2(source, copy)


setup(
    version=project_version(),
    packages=["fftfilter"],
    package_dir={"fftfilter": from_here(ROOT / "python" / "fftfilter")},
    package_data={"fftfilter": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("fftfilter._native", sources=[])],
    cmdclass={"build_ext": CMakeBuild, "sdist": SourceDistribution},
    zip_safe=False,
)
