#!/usr/bin/env bash
# Staying signed in across starts, against the substitute services. With a secret store (run
# under with_secret_service.sh): the second start renews the stored refresh token and polls
# without calling $BROWSER; a renewal Spotify refuses deletes the token and the browser signs
# in again. Without one: each start signs in with the browser, and the program says once why.
# Afterwards no file the program wrote, nor its output, holds a token.
# Usage: stored_session.sh PROGRAM PYTHON3 CERT_DIR with-store|without-store
program=$(readlink -f "$1") python3=$2 certs=$3 mode=$4
source "$(dirname "$0")/e2e_common.sh"

start_substitute
seed_settings 00000001

# The system browser: counts its calls and signs in at once, trusting only the test CA.
cat >"$work/browser" <<BROWSER
#!/bin/sh
echo called >>"$work/browser.calls"
exec curl -sS -L --max-time 60 --cacert "$ca_file" -o /dev/null "\$1&auto_redirect=1"
BROWSER
chmod +x "$work/browser"
export BROWSER=$work/browser
browser_calls() { if [ -f "$work/browser.calls" ]; then wc -l <"$work/browser.calls"; else echo 0; fi; }
# Each start's output is kept apart; the checks read the current one.
run() {
  start_program
  wait_for "$1" said "$1"
}
next_start() {
  stop_program
  cat "$work/program.err" >>"$work/all-runs.err"
  cat "$work/program.out" >>"$work/all-runs.out"
  : >"$record"
}
token_grants() { curl -sf "$control_url/requests?path=/api/token" |
  "$python3" -c 'import json, sys; [print(r["body"].split("grant_type=")[1].split("&")[0]) for r in json.load(sys.stdin)]'; }

run "OAuth done!"
check_signed_in_and_polling
[ "$(browser_calls)" = 1 ] || fail "the first start did not sign in with the browser once"

if [ "$mode" = with-store ]; then
  next_start
  run "Signed in with the stored Spotify session"
  check_polling_again() {
    wait_for "a Now Playing message of the new start" test -s "$record"
  }
  check_polling_again
  [ "$(browser_calls)" = 1 ] || fail "the second start called \$BROWSER"
  said "Starting Redirect Interface" && fail "the second start started the listener"
  [ "$(token_grants | tail -n 1)" = refresh_token ] || fail "no renewal of the stored token"

  # Spotify refuses the stored token (its six months are over): the browser signs in again.
  curl -sf -d '{"path": "/api/token", "answers": [{"status": 400, "json": {"error": "invalid_grant", "error_description": "Refresh token revoked"}}, {}]}' \
    "$control_url/script" >/dev/null
  next_start
  run "Spotify refused the stored session (invalid_grant): signing in again"
  wait_for "the browser's sign-in" said "OAuth done!"
  [ "$(browser_calls)" = 2 ] || fail "a refused renewal did not fall back to the browser"
  check_signed_in_and_polling
else
  next_start
  run "OAuth done!"
  [ "$(browser_calls)" = 2 ] || fail "without a store, the second start did not sign in again"
  [ "$(grep -c '^No secret store to keep the sign-in' "$work/program.err")" = 1 ] ||
    fail "the missing store was not said once"
fi
next_start

# Every token the substitute issued, looked for in all the program wrote: its output, its
# settings folder and every other file under the test's home.
"$python3" - "$work/requests.jsonl" >"$work/tokens.txt" <<'PY'
import json, re, sys
tokens = set()
for line in open(sys.argv[1], encoding="utf-8"):
    r = json.loads(line)
    text = r.get("body", "") + " ".join(v for _, v in r.get("headers", []))
    tokens.update(re.findall(r"\b(?:BQ|AQ)[A-Za-z0-9_-]{40,}", text))
print("\n".join(sorted(tokens)))
PY
[ -s "$work/tokens.txt" ] || fail "no token seen in the request log"
if grep -rlFf "$work/tokens.txt" "$work/all-runs.err" "$work/all-runs.out" "$HOME" \
  "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$record"; then
  fail "a token was written in the clear"
fi
echo "$test_name ($mode): passed"
