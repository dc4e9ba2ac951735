# Sourced by the end-to-end tests under Wine: Tunebeacon.exe in the tests' Wine prefix and on
# the display of tools/ci/40-windows (WINEPREFIX, DISPLAY; skipped with 77 without a display),
# with messenger_receiver.exe's two windows taking the Now Playing messages into $work/record.txt,
# and others started later to see what a messenger that starts after the line was set gets.
# Every process a test starts is ended when it exits, however it exits, and the settings it
# imported are removed from the prefix.
# The sourcing script sets: wine, program, receiver, python3. It may start a helper of its own
# into substitute_pid or player_pid, and feed it on file descriptor 8.
set -euo pipefail

test_name=$(basename "$0" .sh)
tools_dir=$(cd "$(dirname "$0")/../../tools" && pwd)
if [ -z "${WINEPREFIX:-}" ]; then
  # The settings (and a test CA) go into a prefix made for the tests, never the user's own.
  echo "$test_name: set WINEPREFIX to the tests' Wine prefix (tools/ci/40-windows makes one)" >&2
  exit 1
fi
if [ -z "${DISPLAY:-}" ]; then
  echo "$test_name: skipped: Wine needs a display for the program's windows" >&2
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/tunebeacon-wine-e2e.XXXXXX")
unset http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY BROWSER
for variable in $(compgen -e | grep '^TUNEBEACON_' || true); do unset "$variable"; done

record=$work/record.txt
substitute_pid= receiver_pid= player_pid= program_pid= late_receiver_pids=
cleanup() {
  exec 8>&- 2>/dev/null || true
  for pid in $program_pid $player_pid $receiver_pid $late_receiver_pids $substitute_pid; do
    kill "$pid" 2>/dev/null || true
  done
  wait 2>/dev/null || true
  "$wine" reg delete 'HKCU\Software\Tunebeacon' /f </dev/null >/dev/null 2>&1 || true
  "$wine" reg delete 'HKCU\Software\Wine\WineBrowser' /f </dev/null >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "$test_name: $*" >&2
  for log in "$work"/*.err "$work"/*.log "$record"; do
    [ -s "$log" ] || continue
    echo "--- $(basename "$log"):" >&2
    tail -n 40 "$log" >&2
  done
  exit 1
}
WAIT_FOR_TENTHS=600
. "$(dirname "${BASH_SOURCE[0]}")/../support/wait_for.sh"

# $work/browser: a shell script of the lines on standard input, for Wine's winebrowser, which
# opens web addresses with the first program of its list.
write_browser() {
  { echo '#!/bin/sh'; cat; } >"$work/browser"
  chmod +x "$work/browser"
}

# Imports the program's settings, one registry line an argument, with $work/browser as
# winebrowser's program.
import_settings() {
  cat >"$work/settings.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Tunebeacon]
$(printf '%s\n' "$@")

[HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser]
"Browsers"="$work/browser"
REG
  "$wine" regedit /S "$work/settings.reg" </dev/null >/dev/null 2>&1 ||
    fail "the settings were not imported"
}

start_receiver() {
  "$wine" "$receiver" "$record" </dev/null >"$work/receiver.log" 2>&1 &
  receiver_pid=$!
}

# start_late_receiver NAME [--message-only]: another messenger_receiver.exe, recording into
# $work/NAME.txt; returns once its windows are there.
start_late_receiver() {
  "$wine" "$receiver" "$work/$1.txt" "${@:2}" </dev/null >"$work/$1.log" 2>&1 &
  late_receiver_pids="$late_receiver_pids $!"
  wait_for "the windows of $1" grep -q '^ready' "$work/$1.log"
}

# messages FILE WINDOWS: one line per Now Playing message in a record file, in order: "clear",
# or "play <artists>\t<title>". Each of its WINDOWS windows must have taken the same messages in
# the same order; a message that has not reached them all yet is left out.
messages() {
  [ -s "$1" ] || return 0
  PYTHONIOENCODING=utf-8 "$python3" - "$1" "$2" <<'PY'
import re, sys
windows = [str(n) for n in range(1, int(sys.argv[2]) + 1)]
taken = {window: [] for window in windows}
for line in open(sys.argv[1], encoding="ascii").read().splitlines():
    assert re.fullmatch(r"[1-9] 1351 256 [0-9a-f]{512}", line) and line[0] in taken, line
    taken[line[0]].append(line.split()[3])
count = min(len(seen) for seen in taken.values())
for window in windows:
    assert taken[window][:count] == taken["1"][:count], (window, taken)
for block in taken["1"][:count]:
    text = bytes.fromhex(block).decode("utf-16-le").split("\x00")[0]
    fields = text.split("\\0")
    # Title in argument 0, artists in argument 1, and the template to match.
    assert fields[:2] == ["", "Music"] and fields[3] == "{1} - {0}", text
    if fields[2] == "0":
        print("clear")
    else:
        assert fields[2] == "1", text
        print("play " + fields[5] + "\t" + fields[4])
PY
}
last_message_in() { messages "$1" "$2" | tail -n 1; }

# within_ms WHAT LIMIT COMMAND...: polls COMMAND until it succeeds, and fails when that takes
# more than LIMIT milliseconds; says how long it took.
within_ms() {
  local what=$1 limit=$2 start elapsed
  shift 2
  start=$(date +%s%N)
  until "$@"; do
    elapsed=$((($(date +%s%N) - start) / 1000000))
    [ "$elapsed" -le "$limit" ] || fail "$what: not within $limit ms"
    sleep 0.1
  done
  echo "$test_name: $what after $((($(date +%s%N) - start) / 1000000)) ms"
}

# The program in debug mode, its lines in $work/program.log; variables set before the call
# reach it.
start_program() {
  "$wine" "$program" -debug </dev/null >"$work/program.log" 2>&1 &
  program_pid=$!
}

stop_program() {
  kill "$program_pid"
  wait "$program_pid" 2>/dev/null || true
  program_pid=
}
