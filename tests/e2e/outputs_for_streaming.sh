#!/usr/bin/env bash
# The outputs for streaming software, with the player on this computer as the source (a private
# session bus and our stand-in MPRIS player) and the substitute services' picture host for the
# covers: the text file follows the user's format through a track, a pause, another track and
# the end; the cover is fetched once per track; SIGTERM clears the messenger's line and empties
# the file before the program ends.
# Usage (under dbus-run-session): outputs_for_streaming.sh PROGRAM PYTHON3 CERT_DIR STAND_IN
program=$(readlink -f "$1") python3=$2 certs=$3 stand_in=$4
source "$(dirname "$0")/e2e_common.sh"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no private session bus"

start_substitute
text_file=$work/stream/now\ playing.txt
cover_file=$work/stream/cover.jpg
seed_settings 00000001
printf '%s\r\n' '"Source"=dword:00000001' '"NowPlayingFormat"="{1} ({2}) / {0}"' \
  "\"NowPlayingFile\"=\"$text_file\"" "\"CoverFile\"=\"$cover_file\"" \
  >>"$XDG_CONFIG_HOME/tunebeacon/settings.reg"

mkfifo "$work/player.stdin"
"$stand_in" <"$work/player.stdin" >"$work/player.out" 2>"$work/player.err" &
player_pid=$!
exec 9>"$work/player.stdin"
# The player ends when its input closes, which the cleanup's wait relies on.
trap 'exec 9>&-; cleanup' EXIT
wait_for "the stand-in player" grep -qx ready "$work/player.out"
player() { printf '%s\n' "$1" >&9; }

TUNEBEACON_CA_FILE=$ca_file TUNEBEACON_MESSENGER_RECORD=$record \
  setsid "$program" -debug </dev/null 9>&- >"$work/program.out" 2>"$work/program.err" &
program_pid=$!
wait_for "the program to follow the player" said "Following MPRIS org.mpris.MediaPlayer2.spotify"

holds() { [ -f "$text_file" ] && [ "$(cat "$text_file")" = "$1" ]; }
pictures() { answered /pictures/sample.jpg | grep -c '^GET 200$' || true; }
pictures_are() { [ "$(pictures)" = "$1" ]; }
last_text() {
  "$python3" -c '
import sys
line = open(sys.argv[1], encoding="ascii").read().splitlines()[-1]
print(bytes.fromhex(line.split()[2]).decode("utf-16-le").rstrip("\0"))
' "$record"
}

art=$base_url/pictures/sample.jpg
player "$(printf 'track First Song\tAn Album\t%s\tArtist One\tArtist Two' "$art")"
player play
wait_for "the line in the text file" holds "First Song (An Album) / Artist One,Artist Two"
[ "$(tail -c 1 "$text_file" | od -An -c | tr -d ' ')" = "o" ] || fail "a line end in the file"
wait_for "the cover" test -s "$cover_file"
[ "$(pictures)" = 1 ] || fail "the picture was fetched $(pictures) times for one track"
# The test's own look at the picture is the second fetch.
curl -sf --cacert "$ca_file" "$art" | cmp -s - "$cover_file" || fail "the cover is not the picture"
last_text | grep -qF '\0{0} ({2}) / {1}\0First Song\0Artist One,Artist Two\0An Album\0' ||
  fail "the message does not carry the format and the album: $(last_text)"

player pause
wait_for "the pause in a message" said "Is Playing: false"$'\r'"First Song - Artist One,Artist Two,"
holds "First Song (An Album) / Artist One,Artist Two" || fail "a pause changed the text file"
[ "$(pictures)" = 2 ] || fail "a pause fetched the picture again"

player "$(printf 'track Second Song\tAn Album\t%s\tArtist One' "$art")"
player play
wait_for "the second track in the text file" holds "Second Song (An Album) / Artist One"
wait_for "the second track's cover" pictures_are 3

stop_program
last_text | grep -q '^\\0Music\\00\\0' || fail "no clear at the end: $(last_text)"
[ -f "$text_file" ] && [ ! -s "$text_file" ] || fail "the text file was not emptied at the end"
exec 9>&-
wait "$player_pid" 2>/dev/null || true
echo "$test_name: passed"
