#!/usr/bin/env bash
# Walks the Settings page with the keyboard under Xvfb (openbox as window manager, xdotool as
# the user): every control stores its value when Tab takes the focus away, and after a restart
# the page shows them as they were left, so walking it again without changes stores the same.
# Usage: keyboard_walk_xvfb.sh PROGRAM
set -euo pipefail
program=$(readlink -f "$1")
unset TUNEBEACON_MESSENGER_RECORD
. "$(dirname "$0")/../support/window_session.sh"
autostart=$XDG_CONFIG_HOME/autostart/tunebeacon.desktop
fail_extra() {
  echo "--- settings.reg:" >&2; cat "$settings" >&2 || true
  echo "--- windows on $DISPLAY:" >&2
  for w in $(xdotool search --name . 2>/dev/null); do
    echo "$(xdotool getwindowname "$w") $(xwininfo -id "$w" 2>/dev/null | grep -E 'Map State|geometry' | tr -s ' \n' ' ')" >&2
  done
}
has_line() { grep -qxF "$1" "$settings" 2>/dev/null; }

# Not minimized at start, so the window stays on the screen. The Web API only and no Client
# ID: the user must act, so the window opens on the Authenticate page at once.
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Tunebeacon]' '"PoolInterval"=dword:000001f4' \
  '"ExternalAuth"=dword:000003e8' '"StartMinimized"=dword:00000000' \
  '"ShowBalloonHint"=dword:00000001' '"Language"="en-US"' '"Source"=dword:00000000' >"$settings"

start() {
  start_program "$1"
  # Authenticate is active at start; Ctrl+Tab walks Profile, Settings.
  xdotool key --delay 100 ctrl+Tab ctrl+Tab
  # Into the interval field (16,24 on the page, below the 22-pixel row of tabs).
  xdotool mousemove --window "$window" 56 56 click 1
  sleep 0.3
}

# Design tab order: interval, run at start, external auth, start minimized, language list,
# balloon hint. Space toggles a check box.
start 1
xdotool key --delay 80 ctrl+a 7 5 0 Tab space Tab space Tab Tab Tab space Tab
wait_for "the last box to be stored" has_line '"ShowBalloonHint"=dword:00000000'
has_line '"PoolInterval"=dword:000002ee' || fail "the interval was not stored"
has_line '"ExternalAuth"=dword:00000001' || fail "external auth was not stored"
has_line '"StartMinimized"=dword:00000000' || fail "start minimized changed"
grep -qxF "Exec=\"$program\"" "$autostart" || fail "no autostart entry for $program"
stop_program

# Again without changes, but for the balloon box at the end, whose write says the walk is done.
start 2
xdotool key --delay 80 Tab Tab Tab Tab Tab space Tab
wait_for "the balloon box to be stored" has_line '"ShowBalloonHint"=dword:00000001'
has_line '"PoolInterval"=dword:000002ee' || fail "the restart did not show the interval"
has_line '"ExternalAuth"=dword:00000001' || fail "the restart did not show external auth"
has_line '"StartMinimized"=dword:00000000' || fail "the restart did not show start minimized"
[ -e "$autostart" ] || fail "the restart did not show run at start"
stop_program
echo "keyboard walk: every value stored and shown again after a restart"
