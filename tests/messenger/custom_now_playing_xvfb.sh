#!/usr/bin/env bash
# The DEBUG page's Custom Now Playing and Clear, clicked in a real window under Xvfb with the
# recorder standing in for a messenger window: the recorded blocks are byte for byte the
# messages for "A,B;;T" and the clear.
# Usage: custom_now_playing_xvfb.sh PROGRAM
set -euo pipefail
program=$(readlink -f "$1")
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config HOME=$work/home
export TUNEBEACON_MESSENGER_RECORD=$work/messenger.txt
unset QT_QPA_PLATFORM WAYLAND_DISPLAY TUNEBEACON_CLIENT_ID
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/tunebeacon" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"

app= wm= xvfb=
cleanup() {
  for pid in $app $wm $xvfb; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail() {
  echo "custom now playing: $*" >&2
  echo "--- recorded:" >&2; cat "$TUNEBEACON_MESSENGER_RECORD" >&2 || true
  echo "--- program output:" >&2; cat "$work/app.log" >&2 || true
  exit 1
}
wait_for() {
  local what=$1; shift
  for _ in $(seq 300); do "$@" && return 0; sleep 0.1; done
  fail "timed out waiting for $what"
}
lines() { [ -f "$TUNEBEACON_MESSENGER_RECORD" ] && wc -l <"$TUNEBEACON_MESSENGER_RECORD" || echo 0; }
focused_dialog() {
  local w
  w=$(xdotool getactivewindow 2>/dev/null) || return 1
  [ "$w" != "$window" ]
}

# Not minimized at start, so the window stays on the screen.
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Tunebeacon]' '"StartMinimized"=dword:00000000' \
  >"$XDG_CONFIG_HOME/tunebeacon/settings.reg"

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
wait_for "the X server" test -s "$work/display"
export DISPLAY=:$(head -n1 "$work/display")
openbox --startup "touch $work/wm-ready" >/dev/null 2>&1 &
wm=$!
wait_for "the window manager" test -e "$work/wm-ready"

"$program" -debug >"$work/app.log" 2>&1 &
app=$!
window=
find_window() {
  window=$(xdotool search --onlyvisible --name '^Tunebeacon by Marlowick$' 2>/dev/null | head -n1)
  [ -n "$window" ]
}
wait_for "the window" find_window
xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
wait_for "the window to take the keyboard" test "$(xdotool getactivewindow 2>/dev/null)" = "$window"
xdotool key ctrl+Tab # About -> DEBUG
sleep 0.3

# Custom Now Playing sits at 134,39 of the button panel, below the 22-pixel row of tabs.
xdotool mousemove --window "$window" 187 73 click 1
wait_for "the prompt" focused_dialog
xdotool type --delay 50 'A,B;;T'
xdotool key Return
wait_for "the message" test "$(lines)" -ge 1
wait_for "the Done box" focused_dialog
xdotool key Return
# Clear WLM Now Playing sits at 0,39.
wait_for "the window again" test "$(xdotool getactivewindow 2>/dev/null)" = "$window"
xdotool mousemove --window "$window" 64 73 click 1
wait_for "the clear" test "$(lines)" -ge 2

hex() { # UTF-16LE of an ASCII text, zero-filled to 256 bytes
  local text=$1 out= i
  for ((i = 0; i < ${#text}; i++)); do out+=$(printf '%02x00' "'${text:i:1}"); done
  out+=$(printf '0%.0s' $(seq $((512 - ${#out}))))
  echo "$out"
}
nul=$(printf '\\')0
shown="${nul}Music${nul}1${nul}{0} - {1}${nul}A,B${nul}T${nul}${nul}WMContentID"
cleared="${nul}Music${nul}0${nul}{0} - {1}${nul}${nul}${nul}${nul}WMContentID"
# The closing U+0000 and the terminator are already zeros in the filled block.
[ "$(sed -n 1p "$TUNEBEACON_MESSENGER_RECORD")" = "1351 256 $(hex "$shown")" ] ||
  fail "the custom message differs"
[ "$(sed -n 2p "$TUNEBEACON_MESSENGER_RECORD")" = "1351 256 $(hex "$cleared")" ] ||
  fail "the clear differs"
echo "custom now playing: both messages recorded byte for byte"
