#!/usr/bin/env bash
# Tunebeacon.exe under Wine set to follow the Spotify program on this computer: the player's
# stand-in (Spotify.exe) changes its main window's title line by line from standard input, and
# messenger_receiver.exe's two windows take the Now Playing messages. No sign-in may run in this
# mode: Wine's winebrowser is pointed at a script that only leaves a mark if it is ever started.
# Needs the Wine prefix and display of tools/ci/40-windows (WINEPREFIX, DISPLAY); skipped (77)
# without a display.
# Usage: wine_local_player.sh WINE PROGRAM RECEIVER PLAYER PYTHON3
set -euo pipefail
wine=$1 program=$2 receiver=$3 player=$4 python3=$5
test_name=$(basename "$0" .sh)
if [ -z "${WINEPREFIX:-}" ]; then
  # The settings go into a prefix made for the tests, never the user's own.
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
receiver_pid= player_pid= program_pid=
cleanup() {
  exec 8>&- 2>/dev/null || true
  for pid in $program_pid $player_pid $receiver_pid; do kill "$pid" 2>/dev/null || true; done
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

cat >"$work/browser" <<BROWSER
#!/bin/sh
echo "\$1" >>"$work/browser-started.log"
BROWSER
chmod +x "$work/browser"
# Source 1: the player on this computer rather than the Web API.
cat >"$work/settings.reg" <<REG
REGEDIT4

[HKEY_CURRENT_USER\\Software\\Tunebeacon]
"Source"=dword:00000001
"StartMinimized"=dword:00000000
"ShowBalloonHint"=dword:00000000
"Language"="en-US"

[HKEY_CURRENT_USER\\Software\\Wine\\WineBrowser]
"Browsers"="$work/browser"
REG
"$wine" regedit /S "$work/settings.reg" </dev/null >/dev/null 2>&1 || fail "the settings were not imported"

"$wine" "$receiver" "$record" </dev/null >"$work/receiver.log" 2>&1 &
receiver_pid=$!
mkfifo "$work/player.stdin"
"$wine" "$player" --stdin <"$work/player.stdin" >"$work/player.log" 2>&1 &
player_pid=$!
exec 8>"$work/player.stdin"
"$wine" "$program" -debug </dev/null >"$work/program.log" 2>&1 &
program_pid=$!

wait_for "the program following the player's window title" \
  grep -q 'Following window title of Spotify.exe' "$work/program.log"

# Every message goes to one window and then the other, byte for byte the same. Prints one line
# per message: "clear", or "play <artist>\t<title>".
messages() {
  [ -s "$record" ] || return 0
  PYTHONIOENCODING=utf-8 "$python3" - "$record" <<'PY'
import re, sys
lines = open(sys.argv[1], encoding="ascii").read().splitlines()
for line in lines:
    assert re.fullmatch(r"[12] 1351 256 [0-9a-f]{512}", line), line
pairs = [lines[i:i + 2] for i in range(0, len(lines) - 1, 2)]
for a, b in pairs:
    assert {a[0], b[0]} == {"1", "2"}, (a, b)
    assert a[2:] == b[2:], (a, b)
for a, _ in pairs:
    text = bytes.fromhex(a.split()[3]).decode("utf-16-le").split("\x00")[0]
    fields = text.split("\\0")
    assert fields[:2] == ["", "Music"] and fields[3] == "{0} - {1}", text
    if fields[2] == "0":
        print("clear")
    else:
        assert fields[2] == "1", text
        print("play " + fields[4] + "\t" + fields[5])
PY
}
last_message_is() {
  local got
  got=$(messages) || return 1
  [ "$(printf '%s\n' "$got" | tail -n 1)" = "$1" ]
}
message_count() { messages | grep -c . || true; }

echo "Artist One - First Song" >&8
wait_for "the first song in both windows" last_message_is $'play Artist One\tFirst Song'
echo "A, B - Song with 😀" >&8
wait_for "the song with a character beyond the BMP" last_message_is $'play A, B\tSong with 😀'
echo "Spotify Premium" >&8
wait_for "the line cleared when the player is idle" last_message_is "clear"
before_close=$(message_count)

echo "exit" >&8
exec 8>&-
wait "$player_pid" 2>/dev/null || true
player_pid=
# The follower looks once a second under Wine: a few of its looks after the player is gone.
sleep 4
after_close=$(messages) || fail "the windows' records are not well-formed"
added=$(printf '%s\n' "$after_close" | tail -n +"$((before_close + 1))" | tr '\n' ' ')
case $added in
  "" | "clear ") ;;
  *) fail "after the player closed, more than one clear: $added" ;;
esac

kill "$program_pid"
wait "$program_pid" 2>/dev/null || true
program_pid=
[ ! -e "$work/browser-started.log" ] || fail "a browser was started: no sign-in should run"
! grep -q 'Starting Redirect Interface' "$work/program.log" || fail "a sign-in was started"
echo "$test_name: passed"
