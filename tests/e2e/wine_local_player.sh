#!/usr/bin/env bash
# Tunebeacon.exe under Wine set to follow the Spotify program on this computer: the player's
# stand-in (Spotify.exe) changes its main window's title line by line from standard input, and
# messenger_receiver.exe's two windows take the Now Playing messages; two more receivers, one
# with a message-only window, start while a line is set. No sign-in may run in this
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

# Each of the receiver's two windows takes every message; one line per message.
last_message_is() { [ "$(last_message_in "$record" 2)" = "$1" ]; }
message_count() { messages "$record" 2 | grep -c . || true; }
# A messenger started after the line was set: its windows get the current line within two
# seconds (a second more for Wine), and from then on every message the others get, each once.
declare -A late_from late_windows
late_has_current_line() {
  [ "$(last_message_in "$work/$1.txt" "${late_windows[$1]}")" = "$(last_message_in "$record" 2)" ]
}
late_receiver_gets_the_line() {
  late_from[$1]=$(message_count) # the current line's place among the messages
  late_windows[$1]=$2
  start_late_receiver "$1" "${@:3}"
  within_ms "the current line in $1's $2 windows" 3000 late_has_current_line "$1"
}

echo "Artist One - First Song" >&8
wait_for "the first song in both windows" last_message_is $'play Artist One\tFirst Song'
late_receiver_gets_the_line late 2
echo "A, B - Song with 😀" >&8
wait_for "the song with a character beyond the BMP" last_message_is $'play A, B\tSong with 😀'
late_receiver_gets_the_line late-message-only 3 --message-only
echo "Spotify Premium" >&8
wait_for "the line cleared when the player is idle" last_message_is "clear"
before_close=$(message_count)

echo "exit" >&8
exec 8>&-
wait "$player_pid" 2>/dev/null || true
player_pid=
# The follower looks once a second under Wine: a few of its looks after the player is gone.
sleep 4
after_close=$(messages "$record" 2) || fail "the windows' records are not well-formed"
added=$(printf '%s\n' "$after_close" | tail -n +"$((before_close + 1))" | tr '\n' ' ')
case $added in
  "" | "clear ") ;;
  *) fail "after the player closed, more than one clear: $added" ;;
esac
for name in "${!late_from[@]}"; do
  [ "$(messages "$work/$name.txt" "${late_windows[$name]}")" = \
    "$(printf '%s\n' "$after_close" | tail -n +"${late_from[$name]}")" ] ||
    fail "$name's windows did not get the current line once and then every message after it"
done

stop_program
[ ! -e "$work/browser-started.log" ] || fail "a browser was started: no sign-in should run"
! grep -q 'Starting Redirect Interface' "$work/program.log" || fail "a sign-in was started"
echo "$test_name: passed"
