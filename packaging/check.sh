#!/usr/bin/env bash
# Checks the two packages with their ecosystems' own tools, as CI does:
#   deb      the Debian package of build/release: lintian --fail-on error,warning, and dpkg -c
#            showing the program, the copyright file, the changelog and the compressed manual page;
#   python   the two Debian packages of a build with the Python module (PELD_PYTHON, Debian's
#            /usr/bin/python3): python3-peld and peld under lintian --fail-on error,warning, and
#            dpkg -c showing the module in Python's dist-packages with its copyright file and
#            changelog; the unpacked module imported by /usr/bin/python3;
#   zip      the Windows zip of build/windows, made by a plain `cpack -G ZIP`: exactly the files it
#            should hold; its example run under Wine (`wine cmd /c example.bat`) writes the same
#            dump as the Linux build, with CR LF line ends;
#   manual   the zip's HTML manual opened in headless Chromium: the screenshot, read back by
#            tesseract, shows the page's headings and the program's one-line description;
#   version  one version everywhere: the project's (CMake) is what `peld --version` prints on
#            Linux and under Wine, the .deb's Version, python3-peld's Version and its module's
#            peld.__version__, the zip's name, the manual page's header in the .deb and in the zip,
#            and the changelog's top entry.
# Everything is made in build/package-check. Each part prints its time. Needs (Debian): lintian
# dpkg-dev mandoc g++-mingw-w64-x86-64-posix wine wine64 unzip chromium tesseract-ocr
# pybind11-dev python3-dev python3-numpy.
set -euo pipefail
cd "$(dirname "$0")/.."
root=$PWD
out=$root/build/package-check

for tool in cmake cpack lintian dpkg-deb dpkg-shlibdeps mandoc x86_64-w64-mingw32-g++-posix wine \
            wineboot wineserver unzip chromium tesseract; do
  if ! command -v "$tool" >/dev/null; then
    echo "$tool is missing: apt-get install lintian dpkg-dev mandoc g++-mingw-w64-x86-64-posix" \
         "wine wine64 unzip chromium tesseract-ocr" >&2
    exit 1
  fi
done
python=/usr/bin/python3
if ! "$python" -c 'import numpy' 2>/dev/null || [[ ! -f /usr/include/pybind11/pybind11.h ]]; then
  echo "the Python module needs $python with numpy and pybind11:" \
       "apt-get install python3-dev python3-numpy pybind11-dev" >&2
  exit 1
fi

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# Compares a value found in a package with the project's version.
same_version() {
  local what=$1 found=$2
  if [[ "$found" == "$version" ]]; then
    echo "   $what: $found"
  else
    fail "$what shows version '$found', the project's is '$version'"
  fi
}
started=$SECONDS
part() {
  echo "== $1"
  part_started=$SECONDS
}
part_done() {
  echo "   ($((SECONDS - part_started)) s)"
}

rm -rf "$out"
mkdir -p "$out"

part "native build (build/release)"
cmake --preset release >/dev/null
cmake --build --preset release >/dev/null
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' build/release/CMakeCache.txt)
echo "   project version $version"
part_done

part "deb: cpack -G DEB, lintian, dpkg -c"
(cd build/release && cpack -G DEB -B "$out/deb" >"$out/cpack-deb.log" 2>&1) ||
  { cat "$out/cpack-deb.log" >&2; exit 1; }
deb=$out/deb/peld_${version}_$(dpkg --print-architecture).deb
[[ -f "$deb" ]] || { ls "$out/deb" >&2; echo "no package $deb" >&2; exit 1; }
if lintian --fail-on error,warning "$deb" >"$out/lintian.log" 2>&1; then
  echo "   lintian: no error, no warning"
else
  cat "$out/lintian.log" >&2
  fail "lintian reports errors or warnings on $(basename "$deb")"
fi
dpkg -c "$deb" >"$out/deb-contents"
for path in ./usr/bin/peld ./usr/share/doc/peld/copyright ./usr/share/doc/peld/changelog.gz \
            ./usr/share/man/man1/peld.1.gz; do
  grep -q " $path\$" "$out/deb-contents" || fail "dpkg -c does not list $path"
done
mkdir -p "$out/deb-root"
dpkg -x "$deb" "$out/deb-root"
part_done

part "python: a build with PELD_PYTHON, cpack -G DEB (peld and python3-peld), lintian, dpkg -c"
python_build=$out/python-build
cmake -S . -B "$python_build" -DCMAKE_BUILD_TYPE=Release -DPELD_PYTHON=ON -DBUILD_TESTING=OFF \
  -DPython_EXECUTABLE="$python" >"$out/python-configure.log" 2>&1 ||
  { cat "$out/python-configure.log" >&2; exit 1; }
cmake --build "$python_build" -j 4 >"$out/python-build.log" 2>&1 ||
  { cat "$out/python-build.log" >&2; exit 1; }
(cd "$python_build" && cpack -G DEB -B "$out/python-deb" >"$out/cpack-python.log" 2>&1) ||
  { cat "$out/cpack-python.log" >&2; exit 1; }
python_deb=$out/python-deb/python3-peld_${version}_$(dpkg --print-architecture).deb
component_deb=$out/python-deb/peld_${version}_$(dpkg --print-architecture).deb
for package in "$python_deb" "$component_deb"; do
  [[ -f "$package" ]] || { ls "$out/python-deb" >&2; echo "no package $package" >&2; exit 1; }
  log=$out/lintian-$(basename "$package" .deb).log
  if lintian --fail-on error,warning "$package" >"$log" 2>&1; then
    echo "   lintian $(basename "$package"): no error, no warning"
  else
    cat "$log" >&2
    fail "lintian reports errors or warnings on $(basename "$package")"
  fi
done
dpkg -c "$python_deb" >"$out/python-deb-contents"
python_tag=$("$python" -c 'import sysconfig; print(sysconfig.get_config_var("EXT_SUFFIX"))')
for path in ./usr/lib/python3/dist-packages/peld/__init__.py \
            "./usr/lib/python3/dist-packages/peld/_peld$python_tag" \
            ./usr/share/doc/python3-peld/copyright ./usr/share/doc/python3-peld/changelog.gz; do
  grep -q " $path\$" "$out/python-deb-contents" || fail "dpkg -c of python3-peld does not list $path"
done
cmp -s <(dpkg -c "$deb" | awk '{print $6}') <(dpkg -c "$component_deb" | awk '{print $6}') ||
  fail "the peld package of the Python build holds other files than build/release's"
mkdir -p "$out/python-root"
dpkg -x "$python_deb" "$out/python-root"
module_version=$(cd "$out" && PYTHONPATH="$out/python-root/usr/lib/python3/dist-packages" \
  "$python" -c 'import peld; print(peld.__version__)') || fail "the packaged module does not import"
echo "   the packaged module imports: peld ${module_version:-?}"
part_done

part "zip: cmake --workflow --preset windows, cpack -G ZIP, example.bat under Wine"
cmake --workflow --preset windows >"$out/windows-build.log" 2>&1 ||
  { cat "$out/windows-build.log" >&2; exit 1; }
rm -f build/windows/peld-*.zip
(cd build/windows && cpack -G ZIP >"$out/cpack-zip.log" 2>&1) ||
  { cat "$out/cpack-zip.log" >&2; exit 1; }
zips=(build/windows/peld-*.zip)
[[ ${#zips[@]} -eq 1 && -f "${zips[0]}" ]] || { echo "cpack made no single zip: ${zips[*]}" >&2; exit 1; }
zip_name=$(basename "${zips[0]}" .zip)
unzip -q "${zips[0]}" -d "$out/zip"
folder=$out/zip/$zip_name
expected_files="$zip_name/3Dmol-LICENSE.txt
$zip_name/LICENSE.txt
$zip_name/README.md
$zip_name/examples/example.bat
$zip_name/examples/quartz.exp
$zip_name/examples/quartz.fclc
$zip_name/peld.exe
$zip_name/peld.html
$zip_name/peld.txt"
found_files=$(cd "$out/zip" && find . -type f | sed 's|^\./||' | LC_ALL=C sort)
[[ "$found_files" == "$expected_files" ]] ||
  fail "the zip holds"$'\n'"$found_files"$'\n'"instead of"$'\n'"$expected_files"
[[ $(tr -cd '\n' <"$folder/examples/example.bat" | wc -c) -eq 2 ]] ||
  fail "example.bat is not two lines: $(cat -A "$folder/examples/example.bat")"

source "$root/windows/wine_prefix.sh"
wineserver --persistent
trap 'wineserver --kill' EXIT
(cd "$folder/examples" && wine cmd /c example.bat) >"$out/example-bat.log" 2>&1 ||
  { cat "$out/example-bat.log" >&2; fail "example.bat failed under Wine"; }
# The same conversion by the Linux build: the dump must be the same, line for line.
mkdir -p "$out/native-example"
cp examples/quartz.exp examples/quartz.fclc "$out/native-example/"
(cd "$out/native-example" && "$root/build/release/peld" -ascii 2 1.0 quartz)
windows_dump=$folder/examples/quartz.txt
if [[ ! -s "$windows_dump" ]]; then
  fail "example.bat wrote no examples/quartz.txt: $(cat "$out/example-bat.log")"
else
  lines=$(tr -cd '\n' <"$windows_dump" | wc -c)
  crlf=$(grep -c $'\r$' "$windows_dump" || true)
  [[ "$lines" -gt 0 && "$crlf" -eq "$lines" ]] || fail "quartz.txt: $crlf of $lines lines end in CR LF"
  if tr -d '\r' <"$windows_dump" | cmp -s - "$out/native-example/quartz.txt"; then
    echo "   example.bat wrote quartz.txt: $lines lines, the Linux build's dump with CR LF"
  else
    fail "quartz.txt from example.bat differs from the Linux build's dump"
  fi
fi
part_done

part "manual: the zip's peld.html in headless Chromium, the screenshot read by tesseract"
profile=$(mktemp -d "$out/chromium-profile.XXXXXX")
chromium_flags=(--headless --disable-gpu --disable-quic --no-first-run --disable-background-networking
                --disable-component-update --disable-sync "--user-data-dir=$profile")
# Chromium refuses to run as root with its sandbox.
if [[ $(id -u) -eq 0 ]]; then chromium_flags+=(--no-sandbox); fi
screenshot=$out/manual.png
timeout 120 chromium "${chromium_flags[@]}" --window-size=1000,1200 "--screenshot=$screenshot" \
  "file://$folder/peld.html" >"$out/chromium.log" 2>&1 ||
  { cat "$out/chromium.log" >&2; fail "Chromium did not take the screenshot"; }
if [[ -s "$screenshot" ]]; then
  tesseract "$screenshot" "$out/manual-ocr" >/dev/null 2>&1 || fail "tesseract could not read $screenshot"
  # Words from the page, as the eye reads them; the description is matched with its spaces
  # squeezed.
  ocr=$(tr -s ' \n' ' ' <"$out/manual-ocr.txt")
  for text in NAME SYNOPSIS DESCRIPTION "convert GSAS Fourier maps for other crystallographic programs"; do
    [[ "$ocr" == *"$text"* ]] || fail "the screenshot of peld.html does not show '$text'"
  done
  echo "   screenshot $screenshot shows the headings and the description"
else
  fail "no screenshot"
fi
part_done

part "version: one version everywhere"
same_version "peld --version (Linux)" "$("$root/build/release/peld" --version </dev/null | sed -n 's/^peld //p')"
same_version "peld.exe --version (Wine)" "$(wine "$folder/peld.exe" --version </dev/null | tr -d '\r' | sed -n 's/^peld //p')"
same_version ".deb Version" "$(dpkg-deb -f "$deb" Version)"
same_version "python3-peld Version" "$(dpkg-deb -f "$python_deb" Version)"
same_version "peld.__version__ (python3-peld)" "$module_version"
same_version "zip name" "$(sed -n 's/^peld-\(.*\)-windows-x86_64$/\1/p' <<<"$zip_name")"
th_version() { sed -n '1s/^\.TH PELD 1 [^ ]* "peld \([^"]*\)".*/\1/p'; }
same_version "manual page header (.deb)" \
  "$(gzip -dc "$out/deb-root/usr/share/man/man1/peld.1.gz" | th_version)"
same_version "text manual footer (zip)" \
  "$(tr -d '\r' <"$folder/peld.txt" | sed -n '$s/^peld \([^ ]*\) .*/\1/p')"
same_version "changelog top entry (.deb)" \
  "$(gzip -dc "$out/deb-root/usr/share/doc/peld/changelog.gz" | sed -n '1s/^peld (\([^)]*\)).*/\1/p')"
part_done

echo "== packaging checks: $failures failed ($((SECONDS - started)) s)"
[[ $failures -eq 0 ]]
