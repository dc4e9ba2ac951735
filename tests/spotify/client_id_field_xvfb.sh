#!/usr/bin/env bash
# Types a Client ID into the Authenticate page under Xvfb (openbox as window manager, xdotool
# as the user): something that is not one starts nothing; the real one is stored privately and
# the sign-in starts at once, in the system browser, without a restart.
# Usage: client_id_field_xvfb.sh PROGRAM
set -euo pipefail
program=$(readlink -f "$1")
unset TUNEBEACON_MESSENGER_RECORD DBUS_SESSION_BUS_ADDRESS
for variable in $(compgen -e | grep '^TUNEBEACON_' || true); do unset "$variable"; done
. "$(dirname "$0")/../support/window_session.sh"
client_file=$XDG_CONFIG_HOME/tunebeacon/client.ini
fail_extra() { echo "--- browser calls:" >&2; cat "$work/browser.calls" >&2 2>/dev/null || true; }

printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Tunebeacon]' '"ExternalAuth"=dword:00000001' \
  '"StartMinimized"=dword:00000000' '"Language"="en-US"' '"Source"=dword:00000000' >"$settings"
# The system browser only notes the address it was asked to open.
printf '#!/bin/sh\necho "$1" >>"%s"\n' "$work/browser.calls" >"$work/browser"
chmod +x "$work/browser"
export BROWSER=$work/browser TUNEBEACON_REDIRECT_PORT=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])')

start_program 1
# No Client ID and the Web API only: the window opens on the Authenticate page.
# The field and the button sit at the foot of the page, below the registration steps.
field() { xdotool mousemove --window "$window" 100 372 click 1; sleep 0.3; }
sign_in() { xdotool mousemove --window "$window" 249 400 click 1; sleep 0.5; }

field
xdotool type --delay 40 'not-a-client-id'
sign_in
field
xdotool key ctrl+a
xdotool type --delay 20 ' 0123456789abcdef0123456789ABCDEF '
sign_in
wait_for "the sign-in page in the browser" test -s "$work/browser.calls"
[ "$(wc -l <"$work/browser.calls")" = 1 ] || fail "the browser was asked more than once"
grep -q 'client_id=0123456789abcdef0123456789abcdef&' "$work/browser.calls" ||
  fail "the sign-in did not use the typed Client ID"
grep -qx 'client_id=0123456789abcdef0123456789abcdef' "$client_file" ||
  fail "the Client ID was not stored"
[ "$(stat -c %a "$client_file")" = 600 ] || fail "client.ini is not private: $(stat -c %a "$client_file")"
stop_program

# The window's browser chosen and no Client ID at start: the start prepares the engine (the page
# may be shown), so the typed ID signs in inside the window, not in the system browser. The
# accounts service is a port where nothing listens, so nothing leaves the machine.
if [ -e "$(dirname "$program")/plugins/tunebeacon-webengine.so" ]; then
  rm -f "$client_file" "$work/browser.calls"
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Tunebeacon]' '"ExternalAuth"=dword:000003e8' \
    '"StartMinimized"=dword:00000000' '"Language"="en-US"' '"Source"=dword:00000000' >"$settings"
  export TUNEBEACON_WEB_TRACE=1 TUNEBEACON_ACCOUNTS_URL=https://127.0.0.1:9
  export QTWEBENGINE_CHROMIUM_FLAGS=--proxy-server=http://127.0.0.1:1
  start_program 2
  field
  xdotool type --delay 20 '0123456789abcdef0123456789abcdef'
  xdotool key Return
  wait_for "the sign-in page in the window's browser" \
    grep -q 'embedded browser: started' "$work/app2.log"
  [ ! -e "$work/browser.calls" ] || fail "the system browser was asked: $(cat "$work/browser.calls")"
  stop_program
fi
echo "client id field: a wrong value starts nothing, the right one is stored and signs in"
