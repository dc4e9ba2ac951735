#!/usr/bin/env bash
# The embedded browser is wanted, but Qt WebEngine cannot start here (its helper process is
# not where it looks; with the panel missing the way is the same): the program lives on, says
# so, and the sign-in page goes to the system browser, which signs in with the user's
# environment, not the program's.
# Usage: sign_in_engine_cannot_start.sh PROGRAM PYTHON3 CERT_DIR
program=$(readlink -f "$1") python3=$2 certs=$3
source "$(dirname "$0")/e2e_common.sh"

start_substitute
seed_settings 000003e8
cat >"$work/browser" <<BROWSER
#!/bin/sh
env >"$work/browser.env"
exec curl -sS -L --max-time 60 --cacert "$ca_file" -o "$work/page.html" "\$1&auto_redirect=1" 2>"$work/curl.log"
BROWSER
chmod +x "$work/browser"
export BROWSER=$work/browser
export QTWEBENGINEPROCESS_PATH=$work/no-such-helper

start_program
check_signed_in_and_polling
kill -0 "$program_pid" 2>/dev/null || fail "the program ended"
grep -q 'Authenticated' "$work/page.html" || fail "the system browser did not get the answer page"
if [ -e "$(dirname "$program")/plugins/tunebeacon-webengine.so" ]; then
  said "tunebeacon: embedded browser: Qt WebEngine cannot start here; the sign-in page opens in the system browser (TUNEBEACON_WEB_TRACE=1 shows why)" ||
    fail "the program did not say why the embedded browser was not used"
fi
# The browser gets the user's environment: none of the program's own settings, and not the
# sandbox switch the program sets for its engine when it runs as root.
! grep -q '^TUNEBEACON_' "$work/browser.env" || fail "the browser got the program's settings"
! grep -q '^QTWEBENGINE_DISABLE_SANDBOX=' "$work/browser.env" ||
  fail "the browser got the program's sandbox switch"
grep -qx 'QT_QPA_PLATFORM=offscreen' "$work/browser.env" || fail "the browser lost the user's own"
echo "$test_name: passed"
