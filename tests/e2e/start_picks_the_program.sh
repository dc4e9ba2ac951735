#!/usr/bin/env bash
# tools/start without a client identifier: the real program when the Spotify program's MPRIS
# name is on the session bus (our stand-in player owns it here), the demo when another player
# owns a name, and the demo, soon, when there is no session bus to ask. The program is asked
# only for --version, so that each start ends by itself. Run inside a private session bus.
# Usage: start_picks_the_program.sh PROGRAM MPRIS_STAND_IN
set -euo pipefail
program=$(readlink -f "$1") stand_in=$2
start=$(cd "$(dirname "$0")/../../tools" && pwd)/start
test_name=$(basename "$0" .sh)
work=$(mktemp -d "${TMPDIR:-/tmp}/tunebeacon-start-test.XXXXXX")
player_pid=
cleanup() {
  exec 9>&- 2>/dev/null || true
  if [ -n "$player_pid" ]; then kill -TERM "$player_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$test_name: $*" >&2
  cat "$work/start.err" >&2 || true
  exit 1
}
. "$(dirname "${BASH_SOURCE[0]}")/../support/wait_for.sh"

export HOME=$work/home XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR"
unset DISPLAY WAYLAND_DISPLAY BROWSER QT_QPA_PLATFORM
for variable in $(compgen -e | grep '^TUNEBEACON_' || true); do unset "$variable"; done
export TUNEBEACON_START_PROGRAM=$program TUNEBEACON_DEMO_PROGRAM=$program
version=$("$program" --version)

player_with_name() {
  mkfifo "$work/player.stdin"
  "$stand_in" --name "$1" <"$work/player.stdin" >"$work/player.out" 2>"$work/player.err" &
  player_pid=$!
  exec 9>"$work/player.stdin"
  wait_for "the stand-in player" grep -qx ready "$work/player.out"
}
player_gone() {
  exec 9>&-
  wait "$player_pid" || true
  player_pid=
  rm -f "$work/player.stdin" "$work/player.out"
}
start() { timeout 60 "$start" --version </dev/null >"$work/start.out" 2>"$work/start.err"; }

player_with_name spotify
start || fail "tools/start failed with the Spotify program on the bus"
[ "$(cat "$work/start.out")" = "$version" ] || fail "the program did not answer"
grep -q "the Spotify program runs on this computer" "$work/start.err" || fail "no word of Spotify"
! grep -q "^demo:" "$work/start.err" || fail "the demo started although Spotify runs"
player_gone

player_with_name vlc
start || fail "tools/start failed with another player on the bus"
grep -q "starts the demo" "$work/start.err" || fail "another player's name started the program"
grep -q "^demo: substitute services at " "$work/start.err" || fail "the demo did not start"
player_gone

# No bus at all: the question fails at once, and the demo starts.
began=$SECONDS
DBUS_SESSION_BUS_ADDRESS=unix:path=$work/no-bus start || fail "tools/start failed without a bus"
grep -q "starts the demo" "$work/start.err" || fail "no demo without a session bus"
[ $((SECONDS - began)) -lt 30 ] || fail "asking a missing bus held the start up"
echo "$test_name: passed"
