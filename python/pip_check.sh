#!/usr/bin/env bash
# The package as a pip user installs it, offline, with Debian's Python: a clean clone of this
# checkout installed by `pip install --no-build-isolation .` into a fresh virtual environment made
# with --system-site-packages (numpy, setuptools, pybind11, pytest, gemmi and mypy from Debian);
# the README's Python example run with it from another folder, and printing what the README
# shows; the pytest suite (python/tests, mypy --strict on the example among it) against the
# installed package; and `pip wheel` of the clone, installed into a second fresh environment and
# imported there.
#
#   python/pip_check.sh [build-folder]
#
# build-folder  the build of the preset `python` (default build/python of this tree, configured
#               when missing), for the program and the fixture tool that the tests compare with.
# The clone holds what is committed: uncommitted changes are not in it.
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
build=${1:-$root/build/python}
python=/usr/bin/python3
export PIP_NO_INDEX=1 PIP_DISABLE_PIP_VERSION_CHECK=1 PIP_NO_CACHE_DIR=1 PYTHONDONTWRITEBYTECODE=1
export CMAKE_BUILD_PARALLEL_LEVEL=${CMAKE_BUILD_PARALLEL_LEVEL:-4}
unset PYTHONPATH

if [[ ! -f $build/CMakeCache.txt ]]; then
  (cd "$root" && cmake --preset python >/dev/null)
fi
cmake --build "$build" -j 4 --target peld peld_python_fixtures >/dev/null

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
clone=$work/clone
git clone --quiet "$root" "$clone"

echo "-- pip install --no-build-isolation . (a fresh venv, offline)"
"$python" -m venv --system-site-packages "$work/venv"
venv=$work/venv/bin/python
(cd "$clone" && "$venv" -m pip install --quiet --no-build-isolation .)

echo "-- the README's Python example, from another folder that holds the example's files alone"
run=$work/run
mkdir -p "$run/examples"
cp "$clone/examples/quartz.exp" "$clone/examples/quartz.fclc" "$run/examples"
(cd "$run" && "$venv" - "$clone/README.md" "$work/venv" <<'PYTHON'
import contextlib, io, pathlib, re, sys
import peld
# The installed package, not a folder of the checkout.
assert pathlib.Path(peld.__file__).is_relative_to(sys.argv[2]), peld.__file__
text = pathlib.Path(sys.argv[1]).read_text()
section = text[text.index("\n## Python\n"):]
section = section[:section.index("\n## ", 1)]
code = re.search(r"```python\n(.*?)```", section, re.S).group(1)
expected = re.search(r"\nprints\n\n```text\n(.*?)```", section, re.S).group(1)
printed = io.StringIO()
with contextlib.redirect_stdout(printed):
    exec(compile(code, "README.md", "exec"), {})
if printed.getvalue() != expected:
    sys.exit("the README's example printed\n" + printed.getvalue())
for name in ("quartz.txt", "quartz.ccp4", "quartz.pks", "quartz.cube", "quartz.html"):
    if not (pathlib.Path("out") / name).stat().st_size:
        sys.exit("the README's example wrote no out/" + name)
PYTHON
)

echo "-- the pytest suite against the installed package"
(cd "$run" && PELD_BINARY=$build/peld PELD_FIXTURES_TOOL=$build/peld_python_fixtures \
   PELD_EXAMPLES=$clone/examples PELD_PACKAGE_PREFIX=$work/venv \
   "$venv" -m pytest -p no:cacheprovider -q -rs "$clone/python/tests")

echo "-- pip wheel, installed into a second fresh venv"
(cd "$clone" && "$venv" -m pip wheel --quiet --no-build-isolation --no-deps -w "$work/wheels" .)
wheel=$(echo "$work"/wheels/peld-*.whl)
[[ -f $wheel ]] || { echo "pip wheel made no wheel" >&2; exit 1; }
"$python" -m venv --system-site-packages "$work/venv2"
"$work/venv2/bin/python" -m pip install --quiet "$wheel"
(cd "$run/examples" && "$work/venv2/bin/python" -c '
import pathlib, sys
import peld
assert pathlib.Path(peld.__file__).is_relative_to(sys.prefix), peld.__file__
print(pathlib.Path(sys.argv[1]).name + ":", peld.__version__, peld.read("quartz"))' "$wheel")
echo "pip check: all passed"
