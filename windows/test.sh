#!/usr/bin/env bash
# Cross-builds peld.exe and runs the native test suite against it under Wine: the end-to-end
# tests run the Windows program, compare its text outputs after mapping CR LF to LF and its
# binary outputs byte for byte. Needs g++-mingw-w64-x86-64-posix and wine (Debian packages).
# The Wine prefix lives in build/wine and is set up on the first run only.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD

for tool in x86_64-w64-mingw32-g++-posix wine wineboot wineserver; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: apt-get install g++-mingw-w64-x86-64-posix wine wine64" >&2
    exit 1
  fi
done

echo "== cross-build of peld.exe"
cmake --workflow --preset windows

echo "== native build of the tests"
cmake --preset release >/dev/null
cmake --build --preset release

export WINEPREFIX="$root/build/wine" WINEARCH=win64 WINEDEBUG=-all
# A console program needs no display; without one Wine never opens a window.
unset DISPLAY WAYLAND_DISPLAY
# The marker is written only once the first start has ended well, so a prefix left half made by
# an interrupted start is made anew.
if [[ ! -f "$WINEPREFIX/.peld-ready" ]]; then
  echo "== first start of Wine in $WINEPREFIX"
  rm -rf "$WINEPREFIX"
  mkdir -p "$root/build"
  # Mono and Gecko are not needed and would be offered for download.
  WINEDLLOVERRIDES="mscoree,mshtml=" timeout 600 wineboot --init >"$root/build/wineboot.log" 2>&1 ||
    { cat "$root/build/wineboot.log" >&2; exit 1; }
  wineserver --wait
  touch "$WINEPREFIX/.peld-ready"
fi

# One server for the whole suite instead of one per test; stopped on the way out.
wineserver --persistent
trap 'wineserver --kill' EXIT

echo "== the test suite against peld.exe under Wine"
export PELD_UNDER_TEST="wine '$root/build/windows/peld.exe'" PELD_TEXT_CRLF=1
ctest --preset release
