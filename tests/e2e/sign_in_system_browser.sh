#!/usr/bin/env bash
# Signs in with the system browser: $BROWSER is headless Chromium, which follows the accounts
# service's redirect to the program's listener and keeps the page it ends on. The sign-in ends
# with the closing page in the browser, the profile, and Now Playing messages from the polls.
# Usage: sign_in_system_browser.sh PROGRAM PYTHON3 CERT_DIR CHROMIUM  (exits 77 without Chromium)
program=$(readlink -f "$1") python3=$2 certs=$3 chromium=${4:-}
source "$(dirname "$0")/e2e_common.sh"
if [ -z "$chromium" ] || ! [ -x "$chromium" ]; then
  echo "$test_name: skipped: no Chromium" >&2
  exit 77
fi

start_substitute
seed_settings 00000001

# Chromium trusts the substitute's certificate by its key, and resolves no name but localhost.
spki=$(openssl x509 -in "$certs/good.pem" -pubkey -noout | openssl pkey -pubin -outform der |
  openssl dgst -sha256 -binary | base64)
# The accounts service signs in at once when asked to (auto_redirect=1), as it does for a user
# who signed in before.
cat >"$work/browser" <<BROWSER
#!/bin/sh
exec timeout -k 5 60 "$chromium" --headless --no-sandbox --disable-gpu --disable-quic \\
  --no-first-run --disable-background-networking --disable-component-update --disable-sync \\
  --disable-default-apps --disable-crash-reporter --no-proxy-server \\
  --host-resolver-rules='MAP * ~NOTFOUND, EXCLUDE localhost, EXCLUDE 127.0.0.1' \\
  --user-data-dir="$work/chromium" --ignore-certificate-errors-spki-list="$spki" \\
  --dump-dom "\$1&auto_redirect=1" >"$work/dom.html" 2>"$work/chromium.log"
BROWSER
chmod +x "$work/browser"
export BROWSER=$work/browser

start_program
check_signed_in_and_polling
wait_for "the closing page in the browser" grep -q 'Authenticated!!!' "$work/dom.html"
grep -q 'window.close()' "$work/dom.html" || fail "the browser did not get the closing page"
echo "$test_name: passed"
