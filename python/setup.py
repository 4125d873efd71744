"""Builds the fftfilter package: CMake builds the extension, the filter
module and libfftut.so from the project around this folder, and the files
land in the package beside its Python sources.

    pip install --no-build-isolation ./python
"""

import os
import shutil
import subprocess
import sys
from pathlib import Path

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

HERE = Path(__file__).resolve().parent
ROOT = HERE.parent
NATIVE = ("libfftfilter.so", "libfftut.so.0")


class CMakeBuild(build_ext):
    """Runs the project's CMake build of the package for this interpreter."""

    def build_extension(self, ext):
        build = Path(self.build_temp).resolve() / "cmake"
        subprocess.run(["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                        "-DFFT_BUILD_PYTHON=ON", "-DFFT_BUILD_TESTS=OFF",
                        "-DPython3_EXECUTABLE=" + sys.executable], check=True)
        subprocess.run(["cmake", "--build", str(build), "--target", "fftfilter_python",
                        "-j%d" % (os.cpu_count() or 1)], check=True)
        built = build / "python" / "fftfilter"
        target = Path(self.get_ext_fullpath(ext.name)).parent
        target.mkdir(parents=True, exist_ok=True)
        shutil.copy2(next(built.glob("_native*.so")), self.get_ext_fullpath(ext.name))
        for name in NATIVE:
            shutil.copy2(built / name, target / name)


setup(
    name="fftfilter",
    version="0.1.0",
    description="Read IBM DCA Final-Form Text documents: text, HTML, JSON, Markdown, "
                "docx, odt and the module's events",
    packages=["fftfilter"],
    package_data={"fftfilter": ["*.pyi", "py.typed"]},
    ext_modules=[Extension("fftfilter._native", sources=[])],
    cmdclass={"build_ext": CMakeBuild},
    python_requires=">=3.9",
    extras_require={"dask": ["dask[bag]", "distributed"]},
    zip_safe=False,
)
