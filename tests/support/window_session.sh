# Sourced by the window tests: a private home and settings folder, an Xvfb display with openbox
# as window manager, and helpers to wait for things and find the program's window.
# Needs: $program set; defines work, window, fail_extra (a function the test may redefine).
work=$(mktemp -d)
export XDG_RUNTIME_DIR=$work/run XDG_CONFIG_HOME=$work/config HOME=$work/home
unset QT_QPA_PLATFORM WAYLAND_DISPLAY TUNEBEACON_CLIENT_ID
mkdir -p "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME/tunebeacon" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"
settings=$XDG_CONFIG_HOME/tunebeacon/settings.reg

app= tray= wm= xvfb= window=
cleanup() {
  for pid in $app $tray $wm $xvfb; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
fail_extra() { :; }
fail() {
  echo "$(basename "$0"): $*" >&2
  fail_extra
  echo "--- program output:" >&2; cat "$work"/app*.log >&2 2>/dev/null || true
  exit 1
}
WAIT_FOR_TENTHS=300
. "$(dirname "${BASH_SOURCE[0]}")/wait_for.sh"
# The program's window has the keyboard (asked anew on each try of wait_for).
window_active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }
find_window() {
  window=$(xdotool search --onlyvisible --name '^Tunebeacon by Marlowick$' 2>/dev/null | head -n1)
  [ -n "$window" ]
}
# Starts the program (log in $work/app$1.log), waits for its window and gives it the keyboard.
start_program() {
  "$program" -debug >"$work/app$1.log" 2>&1 &
  app=$!
  window=
  wait_for "the window" find_window
  xdotool windowactivate --sync "$window" >/dev/null 2>&1 || true
  wait_for "the window to take the keyboard" window_active
}
stop_program() { kill "$app"; wait "$app" 2>/dev/null || true; app=; }

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
wait_for "the X server" test -s "$work/display"
export DISPLAY=:$(head -n1 "$work/display")
# A window mapped while the window manager is still starting can stay unmapped.
openbox --startup "touch $work/wm-ready" >"$work/openbox.log" 2>&1 &
wm=$!
wait_for "the window manager" test -e "$work/wm-ready"
