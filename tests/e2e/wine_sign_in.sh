#!/usr/bin/env bash
# Tunebeacon.exe under Wine signs in through the system browser and polls, against the
# substitute Spotify services on loopback, with messenger_receiver.exe's two windows taking the
# Now Playing messages, and another started once the line is set. Wine's winebrowser is pointed
# at a curl script that follows the sign-in page's address at once, as a browser of a user who
# signed in before would.
# Needs the Wine prefix and display of tools/ci/40-windows (WINEPREFIX, DISPLAY); skipped (77)
# without a display.
# Usage: wine_sign_in.sh WINE PROGRAM RECEIVER TRUST PYTHON3 CERT_DIR
set -euo pipefail
wine=$1 program=$2 receiver=$3 trust=$4 python3=$5 certs=$6
source "$(dirname "$0")/wine_common.sh"
client_id=0123456789abcdef0123456789abcdef
json_field() { "$python3" -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$@"; }

mkfifo "$work/substitute.stdin"
"$python3" "$tools_dir/substitute_spotify.py" --certs "$certs" --log "$work/requests.jsonl" \
  --client-id "$client_id" --exit-with-stdin \
  <"$work/substitute.stdin" >"$work/substitute.json" 2>"$work/substitute.err" &
substitute_pid=$!
exec 8>"$work/substitute.stdin"
wait_for "the substitute services" test -s "$work/substitute.json"
base_url=$(json_field "$work/substitute.json" base_url)
ca_file=$(json_field "$work/substitute.json" ca_file)
redirect_port=$("$python3" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
"$wine" "$trust" "$ca_file" </dev/null >"$work/trust.log" 2>&1 || fail "the test CA was not trusted"

write_browser <<BROWSER
exec curl -s --noproxy '*' --max-time 60 --cacert "$ca_file" -L "\$1&auto_redirect=1" \\
  -o "$work/page.html" 2>"$work/browser.err"
BROWSER
# A user who ran the program before, signing in in the external browser.
import_settings '"PoolInterval"=dword:000001f4' '"ExternalAuth"=dword:00000001' \
  '"StartMinimized"=dword:00000000' '"ShowBalloonHint"=dword:00000000' '"Language"="en-US"'

start_receiver
TUNEBEACON_API_URL=$base_url TUNEBEACON_ACCOUNTS_URL=$base_url TUNEBEACON_CA_FILE=$ca_file \
  TUNEBEACON_CLIENT_ID=$client_id TUNEBEACON_REDIRECT_PORT=$redirect_port start_program

answered() {
  "$python3" - "$work/requests.jsonl" "$1" <<'PY'
import json, sys
seen = [json.loads(l) for l in open(sys.argv[1]) if l.strip()]
sys.exit(0 if any(r["path"] == sys.argv[2] and r["status"] == 200 for r in seen) else 1)
PY
}
wait_for "the code exchanged for a token" answered /api/token
wait_for "the profile" answered /v1/me
wait_for "the closing page in the browser" grep -q 'Authenticated!!!' "$work/page.html"
# Each poll's message goes to one window and then the other, byte for byte the same; the
# substitute's track is among them.
check_record() {
  "$python3" - "$record" <<'PY'
import re, sys
lines = open(sys.argv[1], encoding="ascii").read().splitlines()
for line in lines:
    assert re.fullmatch(r"[12] 1351 256 [0-9a-f]{512}", line), line
pairs = [lines[i:i + 2] for i in range(0, len(lines) - 1, 2)]
for a, b in pairs:
    assert {a[0], b[0]} == {"1", "2"}, (a, b)
    assert a[2:] == b[2:], (a, b)
texts = [bytes.fromhex(a.split()[3]).decode("utf-16-le") for a, _ in pairs]
sys.exit(0 if any("Substitute Song" in t and "First Artist" in t for t in texts) else 1)
PY
}
wait_for "the substitute's track in both windows" check_record
# A messenger started after the line was set, with a message-only window beside its top-level
# ones, gets the current line within two seconds (a second more for Wine).
late_has_current_line() {
  [ "$(last_message_in "$work/late.txt" 3)" = "$(last_message_in "$record" 2)" ]
}
start_late_receiver late --message-only
within_ms "the current line in a messenger started after it was set" 3000 late_has_current_line
stop_program
check_record || fail "the windows' records differ"
echo "$test_name: passed"
