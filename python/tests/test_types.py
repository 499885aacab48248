"""The type stubs of the package: one for every public name (the extension's in _peld.pyi, the
Python module _view.py typed in itself), and mypy --strict content with the README's example
and a notebook's use of the 3D view."""
import ast
import os
import pathlib
import subprocess
import sys

import pytest

import peld

from test_readme import python_section_blocks

PACKAGE = pathlib.Path(peld.__file__).parent


def stub_classes_and_names():
    tree = ast.parse((PACKAGE / "_peld.pyi").read_text())
    tree.body += ast.parse((PACKAGE / "_view.py").read_text()).body
    names, classes = set(), {}
    for node in tree.body:
        if isinstance(node, (ast.FunctionDef, ast.ClassDef)):
            names.add(node.name)
        if isinstance(node, ast.ClassDef):
            classes[node.name] = {item.name if isinstance(item, ast.FunctionDef)
                                  else item.target.id
                                  for item in node.body
                                  if isinstance(item, (ast.FunctionDef, ast.AnnAssign))}
        elif isinstance(node, ast.AnnAssign):
            names.add(node.target.id)
    return {n for n in names if not n.startswith("_") or n == "__version__"}, classes


def test_the_package_is_marked_typed():
    assert (PACKAGE / "py.typed").is_file()


def test_the_stubs_name_every_public_name():
    names, classes = stub_classes_and_names()
    public = {n for n in dir(peld) if not n.startswith("_")} | {"__version__"}
    assert names == public == set(peld.__all__)
    assert classes["Map"] == {n for n in dir(peld.Map) if not n.startswith("__")}
    assert classes["Atom"] == set(peld.Atom._fields)
    assert classes["Peak"] == set(peld.Peak._fields)
    assert classes["Error"] == classes["Warning"] == set()
    assert classes["View3D"] >= {"_repr_html_"}


def test_mypy_strict_on_the_readme_example(tmp_path):
    pytest.importorskip("mypy", reason="mypy is not installed (Debian: apt-get install mypy)")
    code, _ = python_section_blocks()
    example = tmp_path / "example.py"
    example.write_text(code)
    environment = dict(os.environ)
    # A package outside the Python's own folders (the build folder's) is found through MYPYPATH.
    if PACKAGE.parent.name not in ("site-packages", "dist-packages"):
        environment["MYPYPATH"] = str(PACKAGE.parent)
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir",
                           str(tmp_path / "cache"), str(example)],
                          capture_output=True, text=True, env=environment)
    assert done.returncode == 0, done.stdout + done.stderr


def test_mypy_strict_on_the_3d_view(tmp_path):
    pytest.importorskip("mypy", reason="mypy is not installed (Debian: apt-get install mypy)")
    example = tmp_path / "view.py"
    example.write_text("import peld\n\n"
                       "view: peld.View3D = peld.read('quartz').view_3d(level=2.5)\n"
                       "frame: str = view._repr_html_()\n"
                       "page: str = view.page\n")
    environment = dict(os.environ)
    if PACKAGE.parent.name not in ("site-packages", "dist-packages"):
        environment["MYPYPATH"] = str(PACKAGE.parent)
    done = subprocess.run([sys.executable, "-m", "mypy", "--strict", "--cache-dir",
                           str(tmp_path / "cache"), str(example)],
                          capture_output=True, text=True, env=environment)
    assert done.returncode == 0, done.stdout + done.stderr
