#!/usr/bin/env bash
# What the program costs when it sits there all day, beside a bare Qt Widgets program with a
# tray icon (bench/tray_floor.cpp) as the floor, measured side by side in one run.
#
#   bench/idle_cost.sh [SECONDS]        (default 300; the build with -DTUNEBEACON_BENCHMARKS=ON)
#
# Each subject runs alone, with its window shown, first offscreen (QT_QPA_PLATFORM=offscreen)
# and then under Xvfb with openbox and trayer as the notification area:
#   floor      build/bin/tray_floor
#   waiting    build/bin/tunebeacon with no client configured: the sign-in help and the redirect
#              listener, no polls
#   polling    tools/demo --system-browser: signed in to the substitute services and polling at
#              the default interval of 500 ms (the demo's playlist, then "nothing playing")
# After 15 s to settle, the CPU time (user + system, every thread) over SECONDS is scaled to an
# hour; VmRSS is taken at the end, with RssAnon (the program's own heap and stacks) and the
# thread count. Then, under Xvfb with trayer and no window manager, bench/first_window times
# start-up to the first window mapped, 7 runs each, for the floor and the program.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
bin=${TUNEBEACON_BIN:-$root/build/bin}
seconds=${1:-300}
settle=15
for exe in tray_floor tunebeacon first_window; do
  [ -x "$bin/$exe" ] || { echo "idle_cost: no $bin/$exe; build with -DTUNEBEACON_BENCHMARKS=ON" >&2; exit 1; }
done

work=$(mktemp -d "${TMPDIR:-/tmp}/tunebeacon-idle.XXXXXX")
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
export XDG_RUNTIME_DIR=$work/run
mkdir -m 700 "$XDG_RUNTIME_DIR"
ticks=$(getconf CLK_TCK)

# CPU ticks of a process (all its threads), and one field of its status in kB or as a count.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }
status_field() { awk -v f="$2:" '$1 == f {print $2}' "/proc/$1/status"; }

free_port() {
  python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1])'
}

fresh_config() {
  rm -rf "$work/config"
  mkdir -p "$work/config/tunebeacon"
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Tunebeacon]' '"StartMinimized"=dword:00000000' \
    >"$work/config/tunebeacon/settings.reg"
}

# measure NAME PID: one line of the table for the process PID.
measure() {
  local name=$1 pid=$2
  sleep "$settle"
  local before
  before=$(cpu_ticks "$pid")
  sleep "$seconds"
  local after rss anon threads
  after=$(cpu_ticks "$pid")
  rss=$(status_field "$pid" VmRSS)
  anon=$(status_field "$pid" RssAnon)
  threads=$(status_field "$pid" Threads)
  awk -v n="$name" -v d="$display_kind" -v c=$((after - before)) -v t="$ticks" -v s="$seconds" \
    -v r="$rss" -v a="$anon" -v th="$threads" \
    'BEGIN { printf "%-10s %-9s %9d %9d %7d %12.2f\n", n, d, r, a, th, c / t * 3600 / s }'
}

run_floor() {
  "$bin/tray_floor" >/dev/null 2>&1 &
  local pid=$!
  measure floor "$pid"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

run_waiting() {
  fresh_config
  XDG_CONFIG_HOME=$work/config TUNEBEACON_CLIENT_ID= TUNEBEACON_REDIRECT_PORT=$(free_port) \
    "$bin/tunebeacon" >/dev/null 2>&1 &
  local pid=$!
  measure waiting "$pid"
  kill "$pid"; wait "$pid" 2>/dev/null || true
}

run_polling() {
  TUNEBEACON_DEMO_PROGRAM=$bin/tunebeacon BROWSER= "$root/tools/demo" --system-browser \
    >/dev/null 2>&1 &
  local demo=$! pid=
  for _ in $(seq 300); do
    pid=$(pgrep -P "$demo" -x tunebeacon || true)
    [ -n "$pid" ] && break
    sleep 0.1
  done
  [ -n "$pid" ] || { echo "idle_cost: the demo did not start the program" >&2; exit 1; }
  measure polling "$pid"
  kill "$pid"; wait "$demo" 2>/dev/null || true
}

start_xvfb() {
  exec 3< <(exec Xvfb -displayfd 1 -screen 0 1024x768x24 -nolisten tcp 2>/dev/null)
  pids+=($!)
  xvfb=${pids[-1]}
  read -r display <&3
  export DISPLAY=:$display
  unset QT_QPA_PLATFORM WAYLAND_DISPLAY
}
stop_xvfb() {
  for pid in "$@"; do kill "$pid" 2>/dev/null || true; done
  kill "$xvfb" 2>/dev/null || true
  wait 2>/dev/null || true
  pids=()
  unset DISPLAY
}

echo "idle_cost: $seconds s per subject after $settle s to settle; load before: $(cut -d' ' -f1-3 /proc/loadavg)"
printf '%-10s %-9s %9s %9s %7s %12s\n' subject display VmRSS_kB RssAnon_kB threads cpu_s_per_hour

display_kind=offscreen
export QT_QPA_PLATFORM=offscreen
run_floor
run_waiting
run_polling

display_kind=xvfb
start_xvfb
openbox >/dev/null 2>&1 &
wm=$!
trayer --edge bottom --align right --widthtype pixel --width 200 --heighttype pixel \
  --height 24 >/dev/null 2>&1 &
tray=$!
sleep 2
run_floor
run_waiting
run_polling
stop_xvfb "$wm" "$tray"

echo
echo "start-up to the first window mapped (Xvfb, trayer, no window manager):"
start_xvfb
trayer --edge bottom --align right --widthtype pixel --width 200 --heighttype pixel \
  --height 24 >/dev/null 2>&1 &
tray=$!
sleep 2
fresh_config
echo "floor:"
"$bin/first_window" --runs 7 "Tray floor" "$bin/tray_floor"
echo "tunebeacon:"
XDG_CONFIG_HOME=$work/config TUNEBEACON_CLIENT_ID= TUNEBEACON_REDIRECT_PORT=$(free_port) \
  "$bin/first_window" --runs 7 "Tunebeacon by Marlowick" "$bin/tunebeacon"
stop_xvfb "$tray"
echo "idle_cost: load after: $(cut -d' ' -f1-3 /proc/loadavg)"
