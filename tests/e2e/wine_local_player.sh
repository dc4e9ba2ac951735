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
source "$(dirname "$0")/wine_common.sh"

write_browser <<BROWSER
echo "\$1" >>"$work/browser-started.log"
BROWSER
# Source 1: the player on this computer rather than the Web API.
import_settings '"Source"=dword:00000001' '"StartMinimized"=dword:00000000' \
  '"ShowBalloonHint"=dword:00000000' '"Language"="en-US"'

start_receiver
mkfifo "$work/player.stdin"
"$wine" "$player" --stdin <"$work/player.stdin" >"$work/player.log" 2>&1 &
player_pid=$!
exec 8>"$work/player.stdin"
start_program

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

stop_program
[ ! -e "$work/browser-started.log" ] || fail "a browser was started: no sign-in should run"
! grep -q 'Starting Redirect Interface' "$work/program.log" || fail "a sign-in was started"
echo "$test_name: passed"
