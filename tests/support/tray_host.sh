# Sourced by the tray tests after window_session.sh: trayer as the notification area, and
# helpers to find the program's docked icon and its other windows and to click the icon.
# Defines tray (trayer's pid, ended by the session's cleanup).
trayer --SetDockType true --edge bottom --align left --widthtype request --height 26 \
  >"$work/trayer.log" 2>&1 &
tray=$!
tray_up() { xdotool search --class '^trayer$' >/dev/null 2>&1; }
wait_for "the notification area" tray_up

# The program's window docked in the notification area: embedded in another window (not a
# child of the root) yet not managed by the window manager (no WM_STATE).
icon_window() {
  local w info
  for w in $(xdotool search --onlyvisible --class '^tunebeacon$' 2>/dev/null); do
    info=$(xwininfo -id "$w" -tree 2>/dev/null) || continue
    grep -q 'Parent window id: .*(the root window)' <<<"$info" && continue
    xprop -id "$w" WM_STATE 2>/dev/null | grep -q 'window state' && continue
    echo "$w"
    return
  done
}
icon_docked() { [ -n "$(icon_window)" ]; }
main_window() {
  xdotool search --onlyvisible --name '^Tunebeacon by Marlowick$' 2>/dev/null | head -n1
}
main_visible() { [ -n "$(main_window)" ]; }
main_hidden() { [ -z "$(main_window)" ]; }
# Visible windows of the program besides the main window and the icon (menus, boxes,
# balloons), one a line.
other_windows() {
  local main icon w
  main=$(main_window)
  icon=$(icon_window)
  for w in $(xdotool search --onlyvisible --class '^tunebeacon$' 2>/dev/null); do
    [ "$w" = "$main" ] || [ "$w" = "$icon" ] || echo "$w"
  done
}
others() { other_windows | grep -c . || true; }
# click_icon BUTTON [TIMES]: clicks in the middle of the icon, quicker than a double click.
# The notification area may be moving the icon just then, which hides it for a moment.
click_icon() {
  local icon
  wait_for "the tray icon" icon_docked
  icon=$(icon_window)
  xdotool mousemove --window "$icon" 11 11 click --repeat "${2:-1}" --delay 80 "$1"
}
