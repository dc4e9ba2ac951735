#!/usr/bin/env bash
# Two real copies of the program for one user and login (offscreen, a runtime folder of the
# test's own): the second start hands over to the first and ends at once, and the first shows
# its window; once the first has ended, a start runs again.
# Usage: second_start.sh PROGRAM
set -euo pipefail
program=$1
test_name=$(basename "$0" .sh)
work=$(mktemp -d "${TMPDIR:-/tmp}/tunebeacon-second-start.XXXXXX")
first=

cleanup() {
  if [ -n "$first" ]; then kill -KILL "$first" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "$test_name: $*" >&2
  echo "--- the first copy's standard error:" >&2
  tail -n 40 "$work/first.err" >&2 || true
  exit 1
}

. "$(dirname "${BASH_SOURCE[0]}")/../support/wait_for.sh"

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/run
export QT_QPA_PLATFORM=offscreen
mkdir -p "$HOME" "$XDG_CONFIG_HOME/tunebeacon" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
# The player on this computer, on no bus at all: nothing to sign in to, no port, no browser.
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tunebeacon]\n"Source"=dword:00000001\n"StartMinimized"=dword:00000001\n\n' \
  >"$XDG_CONFIG_HOME/tunebeacon/settings.reg"
unset DISPLAY WAYLAND_DISPLAY BROWSER
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus
for variable in $(compgen -e | grep '^TUNEBEACON_' || true); do unset "$variable"; done

"$program" -debug 2>"$work/first.err" &
first=$!
wait_for "the first copy to start" grep -qF "Following MPRIS" "$work/first.err"

showing="Started again: showing the window of the copy that runs"
for start in 1 2; do
  "$program" 2>"$work/second.err" || fail "start $start ended with $?"
  [ ! -s "$work/second.err" ] || fail "start $start said: $(cat "$work/second.err")"
  kill -0 "$first" 2>/dev/null || fail "the first copy ended"
  wait_for "the first copy to show its window ($start)" \
    test "$(grep -cF "$showing" "$work/first.err")" -eq "$start"
done

kill -TERM "$first"
wait "$first" 2>/dev/null || true
first=
# The first copy is gone: the next start is the copy that runs.
"$program" -debug 2>"$work/third.err" &
first=$!
wait_for "a start after the first has ended" grep -qF "Following MPRIS" "$work/third.err"
echo "$test_name: passed"
