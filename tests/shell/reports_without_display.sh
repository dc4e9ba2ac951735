#!/usr/bin/env bash
# The program without a display, with two reports in its creation sequence (a settings file it
# cannot read, a client secret in a file others can read): each report is said once on standard
# error, and the run goes on as after OK, through "Executing Auth" to answering the redirect
# listener. Then a plain start (no -debug, the first start's defaults, which go to the tray at
# once) says nothing on standard error but the program's own lines: nothing of Qt's that a user
# could not act on.
# Usage: reports_without_display.sh PROGRAM PYTHON3
set -euo pipefail
program=$1
python3=$2
source "$(dirname "$0")/program_common.sh"

said() { grep -qF -- "$1" "$work/err"; }
times_said() { grep -cF -- "$1" "$work/err" || true; }

printf 'client_secret=not-for-others\n' >"$XDG_CONFIG_HOME/tunebeacon/client.ini"
chmod 644 "$XDG_CONFIG_HOME/tunebeacon/client.ini"
printf 'not a registry export\n' >"$XDG_CONFIG_HOME/tunebeacon/settings.reg"
port=$("$python3" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')
export TUNEBEACON_REDIRECT_PORT=$port

"$program" -debug </dev/null >"$work/out" 2>"$work/err" &
pid=$!

wait_for "Executing Auth" said "Executing Auth"
wait_for "the secret's report" said "can be read by other users"
# A redirect without the run's state is turned away by the window itself, which logs it: the
# event loop runs.
knock() {
  "$python3" - "$port" <<'PY' || true
import socket, sys
with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5) as s:
    s.sendall(b"GET /?code=x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
    s.recv(4096)
PY
  said "ReqInfo->Code = -1"
}
wait_for "the redirect listener's answer" knock
kill -0 "$pid" 2>/dev/null || fail "the program ended"

[ "$(times_said "can be read by other users")" = 1 ] || fail "the secret's report not said once"
[ "$(times_said "cannot be read (")" = 1 ] || fail "the settings file's report not said once"
[ "$(grep -c '^tunebeacon: error: ' "$work/err" || true)" = 2 ] || fail "not two reports"
! said "not-for-others" || fail "the secret was written out"

kill -TERM "$pid"
wait "$pid" 2>/dev/null || true
pid=
rm -rf "$XDG_CONFIG_HOME/tunebeacon"
"$program" </dev/null >"$work/out" 2>"$work/err" &
pid=$!
answers() {
  "$python3" - "$port" <<'PY'
import socket, sys
with socket.create_connection(("127.0.0.1", int(sys.argv[1])), timeout=5) as s:
    s.sendall(b"GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n")
    sys.exit(0 if s.recv(4096).startswith(b"HTTP/") else 1)
PY
}
wait_for "the plain start's listener" answers
# The first start's "Start Minimized" has gone to the tray, or tried to, by the time the
# listener answers: its creation sequence is over and the loop has taken the posted close.
sleep 0.5
kill -0 "$pid" 2>/dev/null || fail "the plain start ended"
! grep -v '^tunebeacon: ' "$work/err" >/dev/null || fail "lines not of the program's own on standard error"
! said "notification area" || fail "told of a notification area where there is no display"
echo "$test_name: passed"
