#!/usr/bin/env bash
# The window test under Wine at each screen DPI given, in a fresh Wine prefix of its own: the
# prefix's LogPixels set to the DPI, Wine started anew to take it, and the test told which DPI
# to expect. Wine's own Tahoma goes into the prefix's fonts, as Windows has Tahoma: the design
# is measured for it, and without it Wine draws "Tahoma" in a wider face.
# Usage: window_at_dpi.sh WINE WINDOW_TEST DPI...
set -euo pipefail
wine=$1 test=$2
shift 2
if [ -z "${DISPLAY:-}" ]; then
  echo "window_at_dpi: Wine needs a display (DISPLAY) for the window: skipped"
  exit 77
fi
fonts=(/usr/share/wine/fonts/tahoma.ttf /usr/share/wine/fonts/tahomabd.ttf)
for font in "${fonts[@]}"; do
  [ -f "$font" ] || { echo "window_at_dpi: FAIL: no $font (Debian's fonts-wine)" >&2; exit 1; }
done
work=$(mktemp -d)
export WINEPREFIX=$work/prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
  wineserver -k </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

mkdir -p "$WINEPREFIX"
wineboot -i </dev/null >/dev/null 2>&1
cp "${fonts[@]}" "$WINEPREFIX/drive_c/windows/Fonts/"
for dpi in "$@"; do
  "$wine" reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f \
    </dev/null >/dev/null 2>&1
  # The screen's DPI is read when Wine starts: the server ends, saving the registry, first.
  wineserver -w </dev/null >/dev/null 2>&1
  echo "window_at_dpi: the window at $dpi DPI"
  TUNEBEACON_EXPECTED_DPI=$dpi "$wine" "$test" </dev/null
done
