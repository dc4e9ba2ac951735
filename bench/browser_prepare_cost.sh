#!/usr/bin/env bash
# What preparing the window's browser engine costs a start: the program under Xvfb with the Web
# API as its source, three ways: the system browser chosen (nothing prepared), a sign-in kept
# for its Client ID (nothing prepared: it renews without a page), and no Client ID yet with the
# window's browser (prepared, since one may be pasted). Prints, per run, the milliseconds from
# the program's start to its "Executing Auth" debug line and its VmRSS 3 s after the start.
# Usage: bench/browser_prepare_cost.sh [PROGRAM] [RUNS]
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program=$(readlink -f "${1:-$here/build/bin/tunebeacon}")
runs=${2:-5}
work=$(mktemp -d)
trap 'kill $xvfb 2>/dev/null || true; rm -rf "$work"' EXIT
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$work/display" >/dev/null 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=:$(head -n1 "$work/display")
unset QT_QPA_PLATFORM WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS TUNEBEACON_CLIENT_ID
# Nothing leaves the machine: no browser opens, and the accounts service is a closed port.
export BROWSER=/bin/true TUNEBEACON_ACCOUNTS_URL=https://127.0.0.1:9

one() { # EXTERNAL_AUTH CLIENT_ID KEPT
  local home=$work/home.$RANDOM
  mkdir -p "$home/config/tunebeacon" "$home/run"
  chmod 700 "$home/run"
  printf '%s\r\n' 'Windows Registry Editor Version 5.00' '' \
    '[HKEY_CURRENT_USER\Software\Tunebeacon]' "\"ExternalAuth\"=dword:$1" \
    '"StartMinimized"=dword:00000000' '"Source"=dword:00000000' \
    ${3:+'"SignInKept"=dword:00000001'} >"$home/config/tunebeacon/settings.reg"
  [ -z "$2" ] || printf 'client_id=%s\n' "$2" >"$home/config/tunebeacon/client.ini"
  local start end rss
  start=$(date +%s%N)
  XDG_CONFIG_HOME=$home/config XDG_RUNTIME_DIR=$home/run "$program" -debug 2>"$home/err" &
  local pid=$!
  for _ in $(seq 500); do grep -q 'Executing Auth' "$home/err" 2>/dev/null && break; sleep 0.01; done
  end=$(date +%s%N)
  sleep 3
  rss=$(awk '/^VmRSS/ {print $2}' /proc/$pid/status)
  kill $pid
  wait $pid 2>/dev/null || true
  echo "$(((end - start) / 1000000)) ms $rss kB"
}
id=0123456789abcdef0123456789abcdef
for ((i = 0; i < runs; i++)); do
  echo "system browser: $(one 00000001 '' '') | kept sign-in: $(one 000003e8 $id 1) |" \
    "no Client ID yet: $(one 000003e8 '' '')"
done
