#!/usr/bin/env bash
# Signs in with the embedded browser (Qt WebEngine, from the panel library in plugins/): the
# accounts service sends it on to the program's listener at once, and the confirmation page
# is what it shows at the end, until the first poll takes the window to the Profile page and
# the engine is let go. TUNEBEACON_WEB_TRACE=1 makes the program report each page it loaded.
# Usage: sign_in_embedded_browser.sh PROGRAM PYTHON3 CERT_DIR  (exits 77 without the panel)
program=$(readlink -f "$1") python3=$2 certs=$3
source "$(dirname "$0")/e2e_common.sh"
if ! [ -e "$(dirname "$program")/plugins/tunebeacon-webengine.so" ]; then
  echo "$test_name: skipped: the program was built without the Qt WebEngine panel" >&2
  exit 77
fi

start_substitute
seed_settings 000003e8
curl -sf -d '{"path": "/authorize", "answer": {"authorize": "redirect"}}' \
  "$control_url/script" >/dev/null || fail "could not script the accounts service"

export TUNEBEACON_WEB_TRACE=1
# Loopback goes direct; anything else would go to a proxy that is not there.
export QTWEBENGINE_CHROMIUM_FLAGS=--proxy-server=http://127.0.0.1:1
start_program
check_signed_in_and_polling

web() { said "tunebeacon: embedded browser: $1"; }
wait_for "the confirmation page" web "loaded http://127.0.0.1:$redirect_port/ ok \"Authenticated\""
web started || fail "the embedded browser was not used"
answered /authorize | grep -x 'GET 302' >/dev/null || fail "the embedded browser did not open the sign-in page"
wait_for "the engine to be let go" web released
echo "$test_name: passed"
