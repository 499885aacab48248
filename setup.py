"""The build of the Python package peld (see pyproject.toml): the package folder python/peld and
the extension _peld, which CMake builds as the preset `python` does, for the Python running this
file. The version is the project's, from CMakeLists.txt."""
import os
import pathlib
import re
import shutil
import subprocess
import sys
import sysconfig

from setuptools import Extension, setup
from setuptools.command.build_ext import build_ext

ROOT = pathlib.Path(__file__).resolve().parent


def project_version():
    text = (ROOT / "CMakeLists.txt").read_text()
    return re.search(r"^project\(peld VERSION ([0-9.]+)", text, re.M).group(1)


class cmake_build_ext(build_ext):
    """Configures a CMake build folder under setuptools' build_temp with PELD_PYTHON, builds the
    target peld_python and puts the extension where setuptools packs it. The gemmi headers come
    from the system, or from Debian's gemmi-dev fetched, as any configure of peld finds them."""

    def build_extension(self, ext):
        build = pathlib.Path(self.build_temp).resolve() / "cmake"
        configure = ["cmake", "-S", str(ROOT), "-B", str(build), "-DCMAKE_BUILD_TYPE=Release",
                     "-DPELD_PYTHON=ON", "-DPELD_PYTHON_FOR_PIP=ON", "-DBUILD_TESTING=OFF",
                     f"-DPython_EXECUTABLE={sys.executable}"]
        try:  # pybind11 as pip installs it (Debian's is found by CMake itself)
            import pybind11
            configure.append(f"-Dpybind11_DIR={pybind11.get_cmake_dir()}")
        except ImportError:
            pass
        subprocess.run(configure, check=True)
        jobs = os.environ.get("CMAKE_BUILD_PARALLEL_LEVEL") or str(os.cpu_count() or 1)
        subprocess.run(["cmake", "--build", str(build), "--target", "peld_python",
                        "--parallel", jobs], check=True)
        built = build / "python" / "peld" / ("_peld" + sysconfig.get_config_var("EXT_SUFFIX"))
        target = pathlib.Path(self.get_ext_fullpath(ext.name))
        target.parent.mkdir(parents=True, exist_ok=True)
        shutil.copyfile(built, target)


setup(
    version=project_version(),
    packages=["peld"],
    package_dir={"peld": "python/peld"},
    package_data={"peld": ["py.typed", "_peld.pyi"]},
    ext_modules=[Extension("peld._peld", sources=[])],
    cmdclass={"build_ext": cmake_build_ext},
    zip_safe=False,
)
