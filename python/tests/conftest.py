"""Fixtures of the peld module's tests: the program built beside the module, whose outputs and
messages the module's must equal, and folders holding the quartz example and the fixture maps
that the C++ suites' builders write (peld_python_fixtures). CMake names both in the
environment (PELD_BINARY, PELD_FIXTURES_TOOL, PELD_EXAMPLES)."""
import os
import pathlib
import shutil
import subprocess

import pytest


def pytest_configure(config):
    # Maps read without an experiment file beside them (nocell and copies of a map under another
    # name) say so on every read; the tests of that word record it themselves.
    config.addinivalue_line("filterwarnings",
                            "ignore:Can't find [A-Z0-9]+\\.EXP; the cell is zero:peld.Warning")
def pytest_sessionstart(session):
    """With PELD_PACKAGE_PREFIX set (python/pip_check.sh), the package must be the one installed
    under it, not a folder of the checkout."""
    prefix = os.environ.get("PELD_PACKAGE_PREFIX")
    if prefix:
        import peld
        if not pathlib.Path(peld.__file__).is_relative_to(prefix):
            pytest.exit(f"peld is imported from {peld.__file__}, not from {prefix}")


def _environment(name):
    value = os.environ.get(name)
    if not value:
        pytest.exit(f"{name} is not set: run the tests with ctest (cmake --workflow --preset python)")
    return value


@pytest.fixture(scope="session")
def source_folder(tmp_path_factory):
    """A folder, made once, with quartz.exp and quartz.fclc and every fixture map."""
    folder = tmp_path_factory.mktemp("maps")
    for name in ("quartz.exp", "quartz.fclc"):
        shutil.copy(pathlib.Path(_environment("PELD_EXAMPLES")) / name, folder)
    subprocess.run([_environment("PELD_FIXTURES_TOOL"), str(folder)], check=True)
    return folder


@pytest.fixture
def maps(source_folder, tmp_path, monkeypatch):
    """A fresh copy of the maps for one test, as the current folder: the program and the module
    then read the same names."""
    for entry in source_folder.iterdir():
        shutil.copy(entry, tmp_path)
    monkeypatch.chdir(tmp_path)
    return tmp_path


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.out = completed.stdout.decode("latin-1")
        self.err = completed.stderr.decode("latin-1")

    @property
    def message(self):
        """What the program printed for its fault, on whichever stream."""
        return self.out + self.err


@pytest.fixture(scope="session")
def peld_run():
    """Runs the program in the current folder with the given arguments and no input."""
    binary = _environment("PELD_BINARY")

    def run(*arguments):
        return Run(subprocess.run([binary, *arguments], stdin=subprocess.DEVNULL,
                                  capture_output=True))

    return run
