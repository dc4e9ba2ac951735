#!/usr/bin/env bash
# Both sources at once ("Source" absent): our stand-in MPRIS player on a private session bus and
# the substitute Web API playing a timeline of its own (another device), twenty times faster
# than the clock. While the player here plays, its track is the line and no currently-playing
# request goes out; when it quits, the poll asks again and the other device's track reaches the
# messenger; a natural change of that track reaches it within about a second.
# Usage (under dbus-run-session): both_sources.sh PROGRAM PYTHON3 CERT_DIR STAND_IN
program=$(readlink -f "$1") python3=$2 certs=$3 stand_in=$4
source "$(dirname "$0")/e2e_common.sh"
[ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ] || fail "no private session bus"

start_substitute
seed_settings 00000001
# The system browser signs in at once, trusting only the test CA.
cat >"$work/browser" <<BROWSER
#!/bin/sh
exec curl -sS -L --max-time 60 --cacert "$ca_file" -o /dev/null "\$1&auto_redirect=1"
BROWSER
chmod +x "$work/browser"
export BROWSER=$work/browser

# Another device: tracks of 60 s and 80 s on its timeline, 3 s and 4 s at this speed.
curl -sf -d '{"speed": 20, "tracks": [{"title": "Far One", "artists": ["Far Band"], "duration_ms": 60000}, {"title": "Far Two", "artists": ["Far Band"], "duration_ms": 80000}]}' \
  "$control_url/timeline" >/dev/null || fail "the substitute took no timeline"

mkfifo "$work/player.stdin"
"$stand_in" <"$work/player.stdin" >"$work/player.out" 2>"$work/player.err" &
exec 9>"$work/player.stdin"
wait_for "the stand-in player" grep -qx ready "$work/player.out"
player() { printf '%s\n' "$1" >&9; }
player "$(printf 'track Near Song\tAn Album\t\tNear Artist')"
player play

texts() {
  [ -s "$record" ] || return 0
  "$python3" -c '
import sys
for line in open(sys.argv[1], encoding="ascii").read().splitlines():
    print(bytes.fromhex(line.split()[2]).decode("utf-16-le").rstrip("\0").replace("\0", "|"))
' "$record"
}
last_holds() { texts | tail -n 1 | grep -qF -- "$1"; }
polls() { answered /v1/me/player/currently-playing | wc -l; }

start_program 9>&-
wait_for "OAuth done!" said "OAuth done!"
wait_for "the player here on the line" last_holds "Near Song"
said "Following MPRIS org.mpris.MediaPlayer2.spotify" || fail "the player here is not followed"
sleep 2
[ "$(polls)" = 0 ] || fail "the Web API was asked while the player here played"

player vanish
wait_for "the other device's track on the line" last_holds "Far "
[ "$(polls)" -ge 1 ] || fail "no request after the player here quit"

# The next natural change on the other device: on the line within about a second of it.
"$python3" - "$control_url" "$record" <<'WATCH' || fail "a natural track change came late"
import json, sys, time, urllib.request
control, record = sys.argv[1], sys.argv[2]

def changes():
    with urllib.request.urlopen(control + "/timeline") as r:
        return json.load(r)["changes"]

def last_text():
    lines = open(record, encoding="ascii").read().splitlines()
    return bytes.fromhex(lines[-1].split()[2]).decode("utf-16-le") if lines else ""

seen = len(changes())
deadline = time.time() + 20
while time.time() < deadline:
    now = changes()
    if len(now) > seen:
        change = now[seen]
        while time.time() < change["at"] + 5:
            if change["title"] in last_text():
                late = time.time() - change["at"]
                print("line after %.2f s" % late)
                sys.exit(0 if late < 1.5 else 1)
            time.sleep(0.02)
        sys.exit(1)
    time.sleep(0.02)
sys.exit(1)
WATCH

player return
player play
wait_for "the player here back on the line" last_holds "Near Song"
before=$(polls)
sleep 3
[ "$(polls)" -le "$((before + 1))" ] || fail "the Web API was asked while the player here played again"
exec 9>&-
echo "$test_name: passed"
