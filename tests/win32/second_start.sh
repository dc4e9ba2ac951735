#!/usr/bin/env bash
# Two copies of the Windows program under Wine for one user and login: the second start hands
# over to the first and ends at once, and the first shows its window.
# Usage: second_start.sh WINE PROGRAM
# Set up by program_under_wine.sh: a display and the tests' Wine prefix, skipped (77)
# without a display; the program's settings are removed at the end.
set -euo pipefail
wine=$1 program=$2
source "$(dirname "$0")/program_under_wine.sh"
fail_extra() { tail -n 20 "$work/first.err" >&2 || true; }

# The first copy, in app.
"$wine" "$program" -debug >/dev/null 2>"$work/first.err" &
app=$!
for _ in $(seq 1200); do
  grep -q 'Executing Auth\|Following' "$work/first.err" && break
  kill -0 "$app" 2>/dev/null || fail "the first copy ended"
  sleep 0.1
done

timeout 60 "$wine" "$program" </dev/null >/dev/null 2>"$work/second.err" ||
  fail "the second start did not end by itself with 0 ($?)"
kill -0 "$app" 2>/dev/null || fail "the first copy ended"
for _ in $(seq 300); do shown && break; sleep 0.1; done
shown || fail "the first copy did not show its window"
grep -q 'Started again: showing the window of the copy that runs' "$work/first.err" ||
  fail "no debug line for the second start"
echo "second_start: ok"
