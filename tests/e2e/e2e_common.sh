# Sourced by the end-to-end tests: the real program, offscreen, in a private home, against the
# substitute Spotify services on loopback, with the messenger recorder on. Every process a test
# starts is ended when it exits, however it exits.
# The sourcing script sets: program, python3, certs (a shared test certificate folder).
set -euo pipefail

test_name=$(basename "$0" .sh)
tools_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")/../../tools" && pwd)
work=$(mktemp -d "${TMPDIR:-/tmp}/tunebeacon-e2e.XXXXXX")

export HOME=$work/home XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/data
export XDG_CACHE_HOME=$work/cache XDG_RUNTIME_DIR=$work/run
mkdir -p "$HOME" "$XDG_CONFIG_HOME/tunebeacon" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
export QT_QPA_PLATFORM=offscreen
# Nothing of the caller's set-up may point the program or a browser elsewhere.
unset DISPLAY WAYLAND_DISPLAY BROWSER http_proxy https_proxy HTTP_PROXY HTTPS_PROXY all_proxy ALL_PROXY
unset QTWEBENGINE_CHROMIUM_FLAGS QTWEBENGINE_DISABLE_SANDBOX
# The keyring of the user at the machine is never reached: only a throw-away one that
# with_secret_service.sh started for this test, or a private bus of the test's own.
if [ -z "${TUNEBEACON_TEST_SECRET_SERVICE_HOME:-}" ] && [ -z "${TUNEBEACON_TEST_PRIVATE_SESSION_BUS:-}" ]; then
  unset DBUS_SESSION_BUS_ADDRESS
fi
for variable in $(compgen -e | grep '^TUNEBEACON_' || true); do unset "$variable"; done

client_id=0123456789abcdef0123456789abcdef
record=$work/record.txt
substitute_pid=
program_pid=

cleanup() {
  # The program leads a process group of its own: the browser it started goes with it.
  if [ -n "$program_pid" ]; then
    kill -TERM -- "-$program_pid" 2>/dev/null || true
    for _ in $(seq 50); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
    kill -KILL -- "-$program_pid" 2>/dev/null || true
  fi
  if [ -n "$substitute_pid" ]; then kill "$substitute_pid" 2>/dev/null || true; fi
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() {
  echo "$test_name: $*" >&2
  for log in "$work"/program.err "$work"/substitute.err "$work"/*.log; do
    [ -s "$log" ] || continue
    echo "--- $(basename "$log"):" >&2
    tail -n 60 "$log" >&2
  done
  exit 1
}

. "$(dirname "${BASH_SOURCE[0]}")/../support/wait_for.sh"

json_field() { "$python3" -c 'import json, sys; print(json.load(open(sys.argv[1]))[sys.argv[2]])' "$@"; }

free_port() {
  "$python3" -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

# The substitute services, stopped by the trap, and by the end of their standard input should
# this shell be killed outright.
start_substitute() {
  mkfifo "$work/substitute.stdin"
  "$python3" "$tools_dir/substitute_spotify.py" --certs "$certs" --log "$work/requests.jsonl" \
    --client-id "$client_id" --exit-with-stdin \
    <"$work/substitute.stdin" >"$work/substitute.json" 2>"$work/substitute.err" &
  substitute_pid=$!
  exec 8>"$work/substitute.stdin"
  wait_for "the substitute services" test -s "$work/substitute.json"
  base_url=$(json_field "$work/substitute.json" base_url)
  ca_file=$(json_field "$work/substitute.json" ca_file)
  control_url=http://127.0.0.1:$(json_field "$work/substitute.json" control)
  redirect_port=$(free_port)
}

# The settings of a user who has run the program before; ExternalAuth as given.
seed_settings() {
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Tunebeacon]' '"PoolInterval"=dword:000001f4' \
    "\"ExternalAuth\"=dword:$1" '"StartMinimized"=dword:00000000' \
    '"ShowBalloonHint"=dword:00000000' '"Language"="en-US"' \
    >"$XDG_CONFIG_HOME/tunebeacon/settings.reg"
}

start_program() {
  TUNEBEACON_API_URL=$base_url TUNEBEACON_ACCOUNTS_URL=$base_url TUNEBEACON_CA_FILE=$ca_file \
    TUNEBEACON_CLIENT_ID=$client_id TUNEBEACON_REDIRECT_PORT=$redirect_port \
    TUNEBEACON_MESSENGER_RECORD=$record \
    setsid "$program" -debug </dev/null >"$work/program.out" 2>"$work/program.err" &
  program_pid=$!
}

said() { grep -qxF -- "$1" "$work/program.err"; }

# Ends the program as the session does at logout, and waits until it is gone.
stop_program() {
  kill -TERM -- "-$program_pid" 2>/dev/null || true
  for _ in $(seq 100); do kill -0 "$program_pid" 2>/dev/null || break; sleep 0.1; done
  kill -0 "$program_pid" 2>/dev/null && fail "the program did not end on SIGTERM"
  wait "$program_pid" 2>/dev/null || true
  program_pid=
}

# The requests that the substitute services answered on a path, as "METHOD STATUS" lines.
answered() {
  curl -sf "$control_url/requests?path=$1" |
    "$python3" -c 'import json, sys; [print(r["method"], r["status"]) for r in json.load(sys.stdin)]'
}

# What follows a sign-in, in either browser: the token, the profile with its picture's
# address, and Now Playing messages from the polls, one of them the substitute's track.
check_signed_in_and_polling() {
  wait_for "OAuth done!" said "OAuth done!"
  wait_for "the profile" said "Spotify Api returned 200 on GetProfileData"
  wait_for "the profile picture's address" said "$base_url/pictures/sample.jpg"
  answered /api/token | grep -x 'POST 200' >/dev/null || fail "the code was not exchanged for a token"
  wait_for "a Now Playing message" test -s "$record"
  wait_for "the substitute's track in a message" "$python3" -c '
import re, sys
lines = open(sys.argv[1], encoding="ascii").read().splitlines()
assert lines and all(re.fullmatch(r"1351 256 [0-9a-f]{512}", l) for l in lines), lines
texts = [bytes.fromhex(l.split()[2]).decode("utf-16-le") for l in lines]
sys.exit(0 if any("Substitute Song" in t and "First Artist" in t for t in texts) else 1)
' "$record"
}
