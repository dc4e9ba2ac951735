#!/usr/bin/env bash
# The tray icon of the real program under Xvfb, with trayer as the notification area and
# openbox as the window manager: a double click with the middle or the right button shows the
# hidden window as the left one does, and while the quit question is open a right click on
# the icon still opens the tray menu.
# Usage: tray_icon_xvfb.sh PROGRAM
set -euo pipefail
program=$(readlink -f "$1")
unset TUNEBEACON_MESSENGER_RECORD
. "$(dirname "$0")/../support/window_session.sh"
. "$(dirname "$0")/../support/tray_host.sh"
fail_extra() {
  echo "--- windows on $DISPLAY:" >&2
  for w in $(xdotool search --class '^tunebeacon$' 2>/dev/null); do
    echo "$w $(xdotool getwindowname "$w") $(xwininfo -id "$w" 2>/dev/null | grep -E 'Map State|geometry' | tr -s ' \n' ' ')" >&2
  done
}
no_others() { [ "$(others)" -eq 0 ]; }
one_other() { [ "$(others)" -eq 1 ]; }
# active WINDOW: WINDOW has the keyboard, or is asked to take it (for the next try).
active() {
  [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ] && return 0
  xdotool windowactivate "$1" >/dev/null 2>&1 || true
  return 1
}
hide_window() {
  wait_for "the window to take the keyboard" active "$(main_window)"
  xdotool key alt+F4
  wait_for "Alt+F4 to hide the window" main_hidden
}

# Started to the tray, with no balloon to stand over the icon; following the player here only,
# which needs no sign-in, so nothing asks for the window at start.
printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
  '[HKEY_CURRENT_USER\Software\Tunebeacon]' '"StartMinimized"=dword:00000001' \
  '"ShowBalloonHint"=dword:00000000' '"Language"="en-US"' '"Source"=dword:00000001' >"$settings"
"$program" -debug >"$work/app1.log" 2>&1 &
app=$!
wait_for "the tray icon" icon_docked
main_hidden || fail "the window did not start hidden in the tray"

# Each button's double click shows the window; the right one's first click opens the menu,
# which its second closes.
for button in 2 3; do
  click_icon "$button" 2
  wait_for "button $button's double click to show the window" main_visible
  wait_for "the tray menu to close after button $button's double click" no_others
  hide_window
done

# A single right click still only opens the menu.
click_icon 3
wait_for "a right click to open the tray menu" one_other
main_hidden || fail "a single right click showed the window"
xdotool key Escape
wait_for "Escape to close the tray menu" no_others

# Quit from the menu asks; while the question is open the icon still opens the menu. Qt
# makes the menu's window anew each time it opens.
click_icon 3
wait_for "the tray menu" one_other
menu=$(other_windows)
xdotool key Down Down Down Return
question_up() { one_other && [ "$(other_windows)" != "$menu" ]; }
wait_for "the quit question" question_up
question=$(other_windows)
wait_for "the question to take the keyboard" active "$question"
menu_over_question() { [ "$(others)" -eq 2 ] && other_windows | grep -qx "$question"; }
click_icon 3
wait_for "a right click to open the tray menu over the quit question" menu_over_question
xdotool key Escape
wait_for "Escape to close the tray menu" one_other
[ "$(other_windows)" = "$question" ] || fail "the quit question went with the tray menu"
kill -0 "$app" 2>/dev/null || fail "the program ended before the question was answered"

# Yes ends the program as before.
wait_for "the question to take the keyboard" active "$question"
xdotool key alt+y
code=0
wait "$app" || code=$?
app=
[ "$code" -eq 0 ] || fail "the program ended with exit code $code"
echo "tray icon: middle and right double clicks show the window; the menu opens over the quit question"
