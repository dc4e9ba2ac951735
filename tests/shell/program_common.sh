# Sourced by the tests of the built program run as a user would: a private home, settings
# folder and runtime folder, no display and nothing of the caller's set-up that points the
# program elsewhere (QT_QPA_PLATFORM unset: the sourcing script sets it if it wants one).
# The sourcing script sets: program; and pid to the copy it has running, which is killed at
# the end. Defines: test_name, work, fail, wait_for.
set -euo pipefail

test_name=$(basename "$0" .sh)
work=$(mktemp -d "${TMPDIR:-/tmp}/tunebeacon-$test_name.XXXXXX")
pid=

cleanup() {
  if [ -n "$pid" ]; then kill -KILL "$pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# fail WHAT: ends the test, with the last lines of each standard error that the program's
# copies wrote ($work/*err).
fail() {
  echo "$test_name: $*" >&2
  for log in "$work"/*err; do
    [ -s "$log" ] || continue
    echo "--- $(basename "$log"):" >&2
    tail -n 40 "$log" >&2
  done
  exit 1
}

. "$(dirname "${BASH_SOURCE[0]}")/../support/wait_for.sh"

export HOME=$work/home XDG_CONFIG_HOME=$work/config
mkdir -p "$HOME" "$XDG_CONFIG_HOME/tunebeacon"
# A login session has its private runtime folder; without one Qt says so, rightly.
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
unset DISPLAY WAYLAND_DISPLAY QT_QPA_PLATFORM BROWSER
for variable in $(compgen -e | grep '^TUNEBEACON_' || true); do unset "$variable"; done
