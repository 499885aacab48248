#!/usr/bin/env bash
# Cross-builds peld.exe and packs it, with the README and the manual page, into
# build/windows/peld-VERSION-windows-x86_64.zip.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --workflow --preset windows
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/windows/CMakeCache.txt)
name="peld-$version-windows-x86_64"
stage=build/windows/package
rm -rf "$stage" "build/windows/$name.zip"
mkdir -p "$stage/$name"

x86_64-w64-mingw32-strip -o "$stage/$name/peld.exe" build/windows/peld.exe
cp README.md "$stage/$name/"
if [[ -f man/peld.1 ]]; then cp man/peld.1 "$stage/$name/"; fi
(cd "$stage" && cmake -E tar cf "../$name.zip" --format=zip "$name")
echo "build/windows/$name.zip"
