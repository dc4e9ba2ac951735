#!/usr/bin/env bash
# The DEBUG page's Custom Now Playing and Clear, clicked in a real window under Xvfb with the
# recorder standing in for a messenger window: the recorded blocks are byte for byte the
# messages for "A,B;;T" and the clear.
# Usage: custom_now_playing_xvfb.sh PROGRAM
set -euo pipefail
program=$(readlink -f "$1")
. "$(dirname "$0")/../support/window_session.sh"
export TUNEBEACON_MESSENGER_RECORD=$work/messenger.txt
fail_extra() { echo "--- recorded:" >&2; cat "$TUNEBEACON_MESSENGER_RECORD" >&2 || true; }
lines() { [ -f "$TUNEBEACON_MESSENGER_RECORD" ] && wc -l <"$TUNEBEACON_MESSENGER_RECORD" || echo 0; }
# wait_for runs its command again on each try: these count anew each time.
recorded_at_least() { [ "$(lines)" -ge "$1" ]; }
focused_dialog() {
  local w
  w=$(xdotool getactivewindow 2>/dev/null) || return 1
  [ "$w" != "$window" ]
}

# Not minimized at start, so the window stays on the screen; the Web API only and no Client ID,
# so it opens on the Authenticate page, where the user must act.
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Tunebeacon]' '"StartMinimized"=dword:00000000' \
  '"Source"=dword:00000000' >"$settings"
start_program 1
xdotool key --delay 100 ctrl+Tab ctrl+Tab ctrl+Tab ctrl+Tab # Authenticate -> DEBUG
sleep 0.3

# Custom Now Playing sits at 140,39 of the button panel, below the 22-pixel row of tabs.
xdotool mousemove --window "$window" 199 73 click 1
wait_for "the prompt" focused_dialog
xdotool type --delay 50 'A,B;;T'
xdotool key Return
wait_for "the message" recorded_at_least 1
wait_for "the Done box" focused_dialog
xdotool key Return
# Clear WLM Now Playing sits at 0,39.
wait_for "the window again" window_active
xdotool mousemove --window "$window" 64 73 click 1
wait_for "the clear" recorded_at_least 2

hex() { # UTF-16LE of an ASCII text, zero-filled to 256 bytes
  local text=$1 out= i
  for ((i = 0; i < ${#text}; i++)); do out+=$(printf '%02x00' "'${text:i:1}"); done
  out+=$(printf '0%.0s' $(seq $((512 - ${#out}))))
  echo "$out"
}
nul=$(printf '\\')0
shown="${nul}Music${nul}1${nul}{1} - {0}${nul}T${nul}A,B${nul}${nul}WMContentID"
cleared="${nul}Music${nul}0${nul}{1} - {0}${nul}${nul}${nul}${nul}WMContentID"
# The closing U+0000 and the terminator are already zeros in the filled block.
[ "$(sed -n 1p "$TUNEBEACON_MESSENGER_RECORD")" = "1351 256 $(hex "$shown")" ] ||
  fail "the custom message differs"
[ "$(sed -n 2p "$TUNEBEACON_MESSENGER_RECORD")" = "1351 256 $(hex "$cleared")" ] ||
  fail "the clear differs"
echo "custom now playing: both messages recorded byte for byte"
