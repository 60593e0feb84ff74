#!/usr/bin/env bash
# The program runs on a Wayland compositor (weston, headless) when there is no
# X display: chosen by itself when QT_QPA_PLATFORM is unset, and when it names
# wayland. SIGTERM then closes it as on the desktop, settings written.
set -euo pipefail
program=$1
runtime=$(mktemp -d)
chmod 700 "$runtime"
weston_pid=
cleanup() {
  [ -n "$weston_pid" ] && kill "$weston_pid" 2>/dev/null || true
  rm -rf "$runtime"
}
trap cleanup EXIT
passed=0
fail() { echo "FAIL: $*"; echo "wayland: $passed passed, 1 failed"; exit 1; }

export XDG_RUNTIME_DIR=$runtime
weston --backend=headless-backend.so --socket=wayland-zelmar --idle-time=0 >"$runtime/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do [ -S "$runtime/wayland-zelmar" ] && break; sleep 0.1; done
[ -S "$runtime/wayland-zelmar" ] || { cat "$runtime/weston.log"; fail "weston did not start"; }

# The program has installed its own SIGTERM handler: its window is up.
catches_term() {
  local mask
  mask=$(awk '/^SigCgt:/ {print $2}' "/proc/$1/status" 2>/dev/null) || return 1
  [ -n "$mask" ] && (( (16#$mask >> 14) & 1 ))
}

for platform in "" wayland; do
  config=$runtime/config-${platform:-unset}
  mkdir -p "$config"
  run=(env -u DISPLAY WAYLAND_DISPLAY=wayland-zelmar XDG_CONFIG_HOME="$config")
  if [ -n "$platform" ]; then run+=(QT_QPA_PLATFORM="$platform"); else run=(env -u QT_QPA_PLATFORM "${run[@]:1}"); fi
  "${run[@]}" "$program" >"$config/out" 2>&1 &
  pid=$!
  for _ in $(seq 300); do
    catches_term "$pid" && break
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  catches_term "$pid" || { cat "$config/out"; fail "no window on Wayland (QT_QPA_PLATFORM=${platform:-unset})"; }
  kill -TERM "$pid"
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || { cat "$config/out"; fail "exit status $status (QT_QPA_PLATFORM=${platform:-unset})"; }
  [ -f "$config/ZelmarFocus/ZelmarFocus.conf" ] || fail "settings not written (QT_QPA_PLATFORM=${platform:-unset})"
  passed=$((passed + 1))
done
echo "wayland: $passed passed, 0 failed"
