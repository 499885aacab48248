#!/usr/bin/env bash
# Cross-builds peld.exe and runs the native test suite against it under Wine: the end-to-end
# tests run the Windows program, compare its text outputs after mapping CR LF to LF and its
# binary outputs byte for byte. Needs Debian's g++-mingw-w64-x86-64-posix, wine and mandoc (the
# Windows build renders the manual for its zip).
# The Wine prefix lives in build/wine and is set up on the first run only.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

for tool in x86_64-w64-mingw32-g++-posix wine wineboot wineserver mandoc; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: apt-get install g++-mingw-w64-x86-64-posix wine wine64 mandoc" >&2
    exit 1
  fi
done

echo "== cross-build of peld.exe"
cmake --workflow --preset windows

echo "== native build of the tests"
cmake --preset release >/dev/null
cmake --build --preset release

source "$root/windows/wine_prefix.sh"

# One server for the whole suite instead of one per test; stopped on the way out.
wineserver --persistent
trap 'wineserver --kill' EXIT

echo "== the test suite against peld.exe under Wine"
export PELD_UNDER_TEST="wine '$root/build/windows/peld.exe'" PELD_TEXT_CRLF=1
ctest --preset release
