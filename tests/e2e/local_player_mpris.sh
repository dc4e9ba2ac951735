#!/usr/bin/env bash
# The player on this computer as the source, on a private session bus: our stand-in MPRIS player
# plays, pauses, changes track (several artists, text beyond the basic plane), stops, vanishes
# and comes back; the messenger gets the same messages as for a Web API answer, the line is
# cleared once when the player stops or goes, and no sign-in runs at all.
# Usage (under dbus-run-session): local_player_mpris.sh PROGRAM PYTHON3 STAND_IN
program=$(readlink -f "$1") python3=$2 stand_in=$3
certs=
source "$(dirname "$0")/e2e_common.sh"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no private session bus"

seed_settings 00000001
printf '%s\r\n' '"Source"=dword:00000001' >>"$XDG_CONFIG_HOME/tunebeacon/settings.reg"

# A browser that only notes that it was asked for.
printf '#!/bin/sh\ntouch "%s"\n' "$work/browser.called" >"$work/browser"
chmod +x "$work/browser"
export BROWSER=$work/browser

mkfifo "$work/player.stdin"
"$stand_in" <"$work/player.stdin" >"$work/player.out" 2>"$work/player.err" &
player_pid=$!
exec 9>"$work/player.stdin"
wait_for "the stand-in player" grep -qx ready "$work/player.out"
player() { printf '%s\n' "$1" >&9; }

# Not holding the player's input open: it ends when this script lets go of it.
TUNEBEACON_MESSENGER_RECORD=$record setsid "$program" -debug </dev/null 9>&- \
  >"$work/program.out" 2>"$work/program.err" &
program_pid=$!
wait_for "the program to follow the player" said "Following MPRIS org.mpris.MediaPlayer2.spotify"

# The texts of the messages so far, one a line, in order.
texts() {
  "$python3" -c '
import sys
for line in open(sys.argv[1], encoding="ascii").read().splitlines():
    print(bytes.fromhex(line.split()[2]).decode("utf-16-le").rstrip("\0").replace("\0", "|"))
' "$record"
}
last_holds() { [ -s "$record" ] && texts | tail -n 1 | grep -qF -- "$1"; }
count() { if [ -s "$record" ]; then wc -l <"$record"; else echo 0; fi; }

player "$(printf 'track First Song\tAn Album\t\tArtist One')"
player play
wait_for "the first song in a message" last_holds "First Song"
last_holds "Artist One" || fail "the artist is not in the message"
said "Is Playing: true"$'\r'"First Song - Artist One," || fail "no debug lines as for a poll"

player "$(printf 'track Song with \xf0\x9f\x98\x80\tB\t\tA\tB, Jr.')"
wait_for "the new track in a message" last_holds "$(printf 'Song with \xf0\x9f\x98\x80')"
last_holds "A,B, Jr." || fail "the artists are not joined as for a poll"

before=$(count)
player stop
more_than() { [ "$(count)" -gt "$1" ]; }
wait_for "the line cleared when the player stops" more_than "$before"
last_holds "Song with" && fail "the stop did not clear the line"
cleared=$(count)
player vanish
sleep 1 # nothing is to come: a second message would be the fault
[ "$(count)" = "$cleared" ] || fail "the line was cleared again when the stopped player went"
player return
player play
wait_for "the player back in a message" last_holds "Song with"

said "Starting Redirect Interface" && fail "a sign-in ran"
[ -e "$work/browser.called" ] && fail "a browser was asked for"
exec 9>&-
wait "$player_pid" 2>/dev/null || true
echo "$test_name: passed"
