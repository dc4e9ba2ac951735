#!/usr/bin/env bash
# tools/start on a machine without a display, for a user with no Spotify client identifier: it
# runs tools/demo, which signs in through its stand-in browser and tells on standard error that
# it has signed in and each Now Playing message as text, round the playlist, and the line
# cleared as the program ends. SIGTERM ends the demo with everything it started, and only its
# record of the messages is left. Run beside a Secret Service of its own (tests/support/with_secret_service.sh), the demo's sign-in
# must not be in it afterwards: the demo keeps out of the user's keyring.
# Usage: demo_without_display.sh PROGRAM
set -euo pipefail
program=$(readlink -f "$1")
start=$(cd "$(dirname "$0")/../../tools" && pwd)/start
test_name=$(basename "$0" .sh)
work=$(mktemp -d "${TMPDIR:-/tmp}/tunebeacon-demo-test.XXXXXX")
demo_pid=

cleanup() {
  if [ -n "$demo_pid" ]; then kill -KILL -- "-$demo_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "$test_name: $*" >&2
  echo "--- the demo's standard error:" >&2
  tail -n 60 "$work/demo.err" >&2 || true
  exit 1
}

. "$(dirname "${BASH_SOURCE[0]}")/../support/wait_for.sh"

said() { grep -qxF -- "$1" "$work/demo.err"; }

# The private keyring's home, when there is one, before the variables of ours go.
keyring_home=${TUNEBEACON_TEST_SECRET_SERVICE_HOME:-}

# A newcomer's machine: no display, no browser, no client identifier, a home of its own.
export HOME=$work/home XDG_CONFIG_HOME=$work/config TMPDIR=$work/tmp
mkdir -p "$HOME" "$XDG_CONFIG_HOME" "$TMPDIR"
unset DISPLAY WAYLAND_DISPLAY BROWSER QT_QPA_PLATFORM
for variable in $(compgen -e | grep '^TUNEBEACON_' || true); do unset "$variable"; done

# The demo's playlist ten times faster; its own process group, so that whatever it leaves
# behind can be found.
TUNEBEACON_DEMO_PROGRAM=$program TUNEBEACON_DEMO_SPEED=10 \
  setsid "$start" </dev/null >"$work/demo.out" 2>"$work/demo.err" &
demo_pid=$!

told_times() { [ "$(grep -cxF -- "$1" "$work/demo.err")" -ge "$2" ]; }
wait_for "the playlist's second round" told_times "demo: Now Playing: Ida Marsh - Northern Lanterns" 2
said "demo: no display: the program signs in through the demo's stand-in browser" ||
  fail "the demo did not say how it signs in"
said "demo: signed in: the program exchanged its sign-in code for an access token" ||
  fail "no sign-in line"
for line in "Ida Marsh - Northern Lanterns" "Ida Marsh - Kitchen Demo (Take 3)" \
  "The Tidewater Choir - Paper Boats"; do
  said "demo: Now Playing: $line" || fail "no line for $line"
done
signed_in=$(grep -nxF "demo: signed in: the program exchanged its sign-in code for an access token" \
  "$work/demo.err" | cut -d: -f1)
first_message=$(grep -n "^demo: Now Playing: " "$work/demo.err" | head -n1 | cut -d: -f1)
[ "$signed_in" -lt "$first_message" ] || fail "a message came before the sign-in"

kill -TERM "$demo_pid"
status=0
wait "$demo_pid" || status=$?
[ "$status" = 0 ] || fail "the demo ended with status $status after SIGTERM"
said "demo: Now Playing: cleared" || fail "the line was not cleared as the program ended"
wait_for "the demo's processes to end" sh -c "! kill -0 -- -$demo_pid 2>/dev/null"
demo_pid=
! grep -q Traceback "$work/demo.err" || fail "a Python tool failed"

# Only the record is left, with the messages that were told: each line once when it changed,
# however often the program sent it.
leftovers=$(cd "$TMPDIR" && ls)
case $leftovers in
  tunebeacon-demo-record.*) ;;
  *) fail "left in the temporary folder: $leftovers" ;;
esac
record=$(echo "$TMPDIR"/tunebeacon-demo-record.*/now-playing.txt)
said "demo: the Now Playing messages are in $record" || fail "the record's path was not told"
told=$(grep -c "^demo: Now Playing: " "$work/demo.err")
[ "$(wc -l <"$record")" -ge "$told" ] || fail "$told messages told, $(wc -l <"$record") recorded"
repeated=$(grep "^demo: Now Playing: " "$work/demo.err" | uniq -d)
[ -z "$repeated" ] || fail "told again while unchanged: $repeated"

if [ -n "$keyring_home" ]; then
  items=$(gdbus call --session --dest org.freedesktop.secrets \
    --object-path /org/freedesktop/secrets --method org.freedesktop.Secret.Service.SearchItems \
    "{'xdg:schema': 'org.tunebeacon.SpotifySignIn'}") || fail "the keyring could not be searched"
  [ "$items" = "(@ao [], @ao [])" ] || fail "the demo's sign-in is in the keyring: $items"
fi
echo "$test_name: passed"
