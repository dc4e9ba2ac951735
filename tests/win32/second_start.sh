#!/usr/bin/env bash
# Two copies of the Windows program under Wine for one user and login: the second start hands
# over to the first and ends at once, and the first shows its window.
# Usage: second_start.sh WINE PROGRAM
# Needs a display (DISPLAY) and runs in the Wine prefix in WINEPREFIX, as tools/ci/40-windows
# sets them up; skipped (77) without a display. The program's settings are removed at the end.
set -euo pipefail
wine=$1 program=$2
title='Tunebeacon by Marlowick'
if [ -z "${DISPLAY:-}" ]; then
  echo "second_start: skipped: Wine needs a display for the program's window" >&2
  exit 77
fi
work=$(mktemp -d)
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
first=
cleanup() {
  [ -n "$first" ] && kill "$first" 2>/dev/null
  wait 2>/dev/null || true
  "$wine" reg delete 'HKCU\Software\Tunebeacon' /f </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "second_start: FAIL: $*" >&2
  tail -n 20 "$work/first.err" >&2 || true
  exit 1
}
shown() { xdotool search --onlyvisible --name "^$title\$" >/dev/null 2>&1; }
TUNEBEACON_REDIRECT_PORT=$(python3 -c 'import socket; s=socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export TUNEBEACON_REDIRECT_PORT

"$wine" reg add 'HKCU\Software\Tunebeacon' /v StartMinimized /t REG_DWORD /d 0 /f \
  </dev/null >/dev/null 2>&1
"$wine" "$program" -debug >/dev/null 2>"$work/first.err" &
first=$!
for _ in $(seq 1200); do
  grep -q 'Executing Auth\|Following' "$work/first.err" && break
  kill -0 "$first" 2>/dev/null || fail "the first copy ended"
  sleep 0.1
done

timeout 60 "$wine" "$program" </dev/null >/dev/null 2>"$work/second.err" ||
  fail "the second start did not end by itself with 0 ($?)"
kill -0 "$first" 2>/dev/null || fail "the first copy ended"
for _ in $(seq 300); do shown && break; sleep 0.1; done
shown || fail "the first copy did not show its window"
grep -q 'Started again: showing the window of the copy that runs' "$work/first.err" ||
  fail "no debug line for the second start"
echo "second_start: ok"
