#!/usr/bin/env bash
# Walks the Settings page with the keyboard under Xvfb (openbox as window manager, xdotool as
# the user): every control stores its value when Tab takes the focus away, and after a restart
# the page shows them as they were left, so walking it again without changes stores the same.
# Usage: keyboard_walk_xvfb.sh PROGRAM
set -euo pipefail
program=$(readlink -f "$1")
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config HOME=$work/home
unset QT_QPA_PLATFORM WAYLAND_DISPLAY TUNEBEACON_MESSENGER_RECORD
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/tunebeacon" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
settings=$XDG_CONFIG_HOME/tunebeacon/settings.reg
autostart=$XDG_CONFIG_HOME/autostart/tunebeacon.desktop

app= wm= xvfb=
cleanup() {
  for pid in $app $wm $xvfb; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "keyboard walk: $*" >&2
  echo "--- settings.reg:" >&2; cat "$settings" >&2 || true
  echo "--- program output:" >&2; cat "$work"/app*.log "$work/openbox.log" >&2 || true
  echo "--- windows on $DISPLAY:" >&2
  for w in $(xdotool search --name . 2>/dev/null); do
    echo "$(xdotool getwindowname "$w") $(xwininfo -id "$w" 2>/dev/null | grep -E 'Map State|geometry' | tr -s ' \n' ' ')" >&2
  done
  exit 1
}
# Polls until the command succeeds; a slow machine only makes it wait longer.
wait_for() {
  local what=$1; shift
  for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
  fail "timed out waiting for $what"
}
has_line() { grep -qxF "$1" "$settings" 2>/dev/null; }

# Not minimized at start, so the window stays on the screen.
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Tunebeacon]' '"PoolInterval"=dword:000001f4' \
  '"ExternalAuth"=dword:000003e8' '"StartMinimized"=dword:00000000' \
  '"ShowBalloonHint"=dword:00000001' '"Language"="en-US"' >"$settings"

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
wait_for "the X server" test -s "$work/display"
export DISPLAY=:$(head -n1 "$work/display")
# A window mapped while the window manager is still starting can stay unmapped.
openbox --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
wm=$!
wait_for "the window manager" test -e "$work/wm-ready"

start() {
  "$program" -debug >"$work/app$1.log" 2>&1 &
  app=$!
  window=
  find_window() {
    window=$(xdotool search --onlyvisible --name '^Tunebeacon by Marlowick$' 2>/dev/null | head -n1)
    [ -n "$window" ]
  }
  wait_for "the window" find_window
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  wait_for "the window to take the keyboard" test "$(xdotool getactivewindow 2>/dev/null)" = "$window"
  # About is active at start; Ctrl+Tab walks DEBUG, Authenticate, Profile, Settings.
  xdotool key --delay 100 ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab
  # Into the interval field (16,24 on the page, below the 22-pixel row of tabs).
  xdotool mousemove --window "$window" 56 56 click 1
  sleep 0.3
}
stop() { kill "$app"; wait "$app" 2>/dev/null || true; app=; }

# Design tab order: interval, run at start, external auth, start minimized, language list,
# balloon hint. Space toggles a check box.
start 1
xdotool key --delay 80 ctrl+a 7 5 0 Tab space Tab space Tab Tab Tab space Tab
wait_for "the last box to be stored" has_line '"ShowBalloonHint"=dword:00000000'
has_line '"PoolInterval"=dword:000002ee' || fail "the interval was not stored"
has_line '"ExternalAuth"=dword:00000001' || fail "external auth was not stored"
has_line '"StartMinimized"=dword:00000000' || fail "start minimized changed"
grep -qxF "Exec=\"$program\"" "$autostart" || fail "no autostart entry for $program"
stop

# Again without changes, but for the balloon box at the end, whose write says the walk is done.
start 2
xdotool key --delay 80 Tab Tab Tab Tab Tab space Tab
wait_for "the balloon box to be stored" has_line '"ShowBalloonHint"=dword:00000001'
has_line '"PoolInterval"=dword:000002ee' || fail "the restart did not show the interval"
has_line '"ExternalAuth"=dword:00000001' || fail "the restart did not show external auth"
has_line '"StartMinimized"=dword:00000000' || fail "the restart did not show start minimized"
[ -e "$autostart" ] || fail "the restart did not show run at start"
stop
echo "keyboard walk: every value stored and shown again after a restart"
