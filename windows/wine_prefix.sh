# Sourced by the scripts that run peld.exe under Wine (windows/test.sh, packaging/check.sh), with
# $root set to the checkout: a 64-bit Wine prefix of the project's own in build/wine, set up on
# the first run only.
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
