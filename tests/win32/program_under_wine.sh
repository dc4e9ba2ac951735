# Sourced by the tests of the Windows program under Wine: they need a display (DISPLAY) and run
# in the Wine prefix in WINEPREFIX, as tools/ci/40-windows sets them up; skipped (77) without
# a display. The program's window stays on the screen, it listens on a free port, and its
# settings are removed at the end.
# The sourcing script sets: wine, program; and app to the copy it has running, which is ended
# at the end. It may redefine fail_extra, which fail calls.
set -euo pipefail

test_name=$(basename "$0" .sh)
title='Tunebeacon by Marlowick'
if [ -z "${DISPLAY:-}" ]; then
  echo "$test_name: skipped: Wine needs a display for the program's window" >&2
  exit 77
fi
work=$(mktemp -d)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
app=
cleanup() {
  if [ -n "$app" ]; then kill "$app" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  "$wine" reg delete 'HKCU\Software\Tunebeacon' /f </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail_extra() { :; }
fail() {
  echo "$test_name: FAIL: $*" >&2
  fail_extra
  exit 1
}
# The program's main window is on the screen.
shown() { xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; }
# Port 9090 may be taken by another program on the machine; any free port serves here.
TUNEBEACON_REDIRECT_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export TUNEBEACON_REDIRECT_PORT

# The window is shown once the creation sequence is over; it is to stay on the screen.
"$wine" reg add 'HKCU\Software\Tunebeacon' /v StartMinimized /t REG_DWORD /d 0 /f \
  </dev/null >/dev/null 2>&1
