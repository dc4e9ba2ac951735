#!/usr/bin/env bash
# Two real copies of the program for one user and login (offscreen, a runtime folder of the
# test's own): the second start hands over to the first and ends at once, and the first shows
# its window; once the first has ended, a start runs again.
# Usage: second_start.sh PROGRAM
set -euo pipefail
program=$1
source "$(dirname "$0")/program_common.sh"
export QT_QPA_PLATFORM=offscreen
# The player on this computer, on no bus at all: nothing to sign in to, no port, no browser.
printf 'Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\Software\\Tunebeacon]\n"Source"=dword:00000001\n"StartMinimized"=dword:00000001\n\n' \
  >"$XDG_CONFIG_HOME/tunebeacon/settings.reg"
export DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus

# The first copy, in pid.
"$program" -debug 2>"$work/first.err" &
pid=$!
wait_for "the first copy to start" grep -qF "Following MPRIS" "$work/first.err"

showing="Started again: showing the window of the copy that runs"
for start in 1 2; do
  "$program" 2>"$work/second.err" || fail "start $start ended with $?"
  [ ! -s "$work/second.err" ] || fail "start $start said: $(cat "$work/second.err")"
  kill -0 "$pid" 2>/dev/null || fail "the first copy ended"
  wait_for "the first copy to show its window ($start)" \
    test "$(grep -cF "$showing" "$work/first.err")" -eq "$start"
done

kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
pid=
# The first copy is gone: the next start is the copy that runs.
"$program" -debug 2>"$work/third.err" &
pid=$!
wait_for "a start after the first has ended" grep -qF "Following MPRIS" "$work/third.err"
echo "$test_name: passed"
