#!/usr/bin/env bash
# with_secret_service.sh CMD...: runs CMD beside a Secret Service of its own - a private
# session bus (dbus-run-session) with gnome-keyring-daemon on it, its login keyring unlocked
# with a throw-away password - and exits with CMD's status.
#
# The keyring lives in a private home that is removed afterwards, so a run never reads or
# writes the keyring of the user at the machine. CMD gets:
#   DBUS_SESSION_BUS_ADDRESS       the private bus
#   HOME, XDG_DATA_HOME, XDG_CONFIG_HOME, XDG_CACHE_HOME, XDG_RUNTIME_DIR
#                                  the private folders (CMD may point its own elsewhere: the
#                                  keyring stays where it was started)
#   TUNEBEACON_TEST_SECRET_SERVICE_HOME
#                                  the private home, keyring files included; also tells a test
#                                  that the store it talks to is a throw-away one
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

fail() {
  echo "with_secret_service: $*" >&2
  if [ -n "${keyring_log:-}" ] && [ -s "$keyring_log" ]; then
    echo "--- gnome-keyring-daemon:" >&2
    cat "$keyring_log" >&2
  fi
  exit 1
}

if [ "${1:-}" != --on-private-bus ]; then
  [ $# -gt 0 ] || fail "usage: with_secret_service.sh CMD..."
  command -v dbus-run-session >/dev/null || fail "dbus-run-session is missing (Debian: dbus)"
  command -v gnome-keyring-daemon >/dev/null ||
    fail "gnome-keyring-daemon is missing (Debian: gnome-keyring)"
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
  export HOME=$work/home
  export XDG_DATA_HOME=$HOME/.local/share XDG_CONFIG_HOME=$HOME/.config
  export XDG_CACHE_HOME=$HOME/.cache XDG_RUNTIME_DIR=$work/run
  export TUNEBEACON_TEST_SECRET_SERVICE_HOME=$HOME
  mkdir -p "$XDG_DATA_HOME" "$XDG_CONFIG_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
  chmod 700 "$HOME" "$XDG_RUNTIME_DIR"
  # Nothing of the desktop the run was started from: its bus, its keyring's sockets.
  unset DBUS_SESSION_BUS_ADDRESS GNOME_KEYRING_CONTROL SSH_AUTH_SOCK
  status=0
  dbus-run-session --config-file="$here/private_session_bus.conf" -- \
    "${BASH_SOURCE[0]}" --on-private-bus "$@" || status=$?
  exit "$status"
fi
shift

keyring_log=$XDG_RUNTIME_DIR/gnome-keyring.log
keyring=
stop_keyring() {
  if [ -n "$keyring" ]; then
    kill "$keyring" 2>/dev/null || true
    wait "$keyring" 2>/dev/null || true
  fi
}
trap stop_keyring EXIT

# --unlock reads the password on standard input and creates the login keyring with it, the
# default collection, where none exists yet.
printf '%s' "throw-away-$RANDOM$RANDOM" |
  gnome-keyring-daemon --foreground --unlock --components=secrets \
    --control-directory="$XDG_RUNTIME_DIR/keyring" >"$keyring_log" 2>&1 &
keyring=$!

service_answers() {
  dbus-send --session --print-reply --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:org.freedesktop.secrets 2>/dev/null |
    grep -q 'boolean true'
}
for _ in $(seq 300); do
  service_answers && break
  kill -0 "$keyring" 2>/dev/null || fail "gnome-keyring-daemon ended before it took the bus name"
  sleep 0.05
done
service_answers || fail "timed out waiting for org.freedesktop.secrets on the private bus"

status=0
"$@" || status=$?
exit "$status"
