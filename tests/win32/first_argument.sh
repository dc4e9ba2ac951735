#!/usr/bin/env bash
# The Windows program under Wine: debug mode comes only from an exact "-debug" as the first
# argument of the command line as Windows splits it, and the debug lines reach a standard
# error that the caller redirected, although the program has no console of its own.
# Usage: first_argument.sh WINE PROGRAM
# Set up by program_under_wine.sh: a display and the tests' Wine prefix, skipped (77)
# without a display; the program's settings are removed at the end.
set -euo pipefail
wine=$1 program=$2
source "$(dirname "$0")/program_under_wine.sh"

# Starts the program with these arguments and ends it once its window is shown; the lines it
# wrote to standard error by then are in $work/err.
run() {
  "$wine" "$program" "$@" >/dev/null 2>"$work/err" &
  app=$!
  for _ in $(seq 1200); do
    shown && break
    kill -0 "$app" 2>/dev/null || fail "the program ended with the arguments: $*"
    sleep 0.1
  done
  shown || fail "no window with the arguments: $*"
  kill "$app" 2>/dev/null
  wait "$app" 2>/dev/null || true
  app=
}
expect_debug() {
  run "${@:2}"
  if [ "$1" = yes ]; then
    grep -qx $'Initialization\r\\?' "$work/err" ||
      fail "no debug lines on standard error with: ${*:2}"
  else
    ! grep -q 'Initialization' "$work/err" || fail "debug lines with: ${*:2}"
  fi
}

# Which argument counts and how the command line is split; the comparison itself is the
# core's, tested there.
expect_debug yes -debug
expect_debug yes -debug further arguments
expect_debug no "-debug x"
expect_debug no x -debug

# --help and --version answer on the standard output handed over and end the run at once,
# whatever the first argument is.
version=$("$wine" "$program" -debug --version </dev/null 2>/dev/null | tr -d '\r')
[ "$version" = "Tunebeacon 1.2.1.7" ] || fail "--version printed: $version"
"$wine" "$program" x --help </dev/null 2>/dev/null | grep TUNEBEACON_CLIENT_ID >/dev/null ||
  fail "--help does not name TUNEBEACON_CLIENT_ID"
echo "first_argument: ok"
