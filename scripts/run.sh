#!/usr/bin/env bash
# Installs what is missing, builds, and starts ZelmarFocus with the simulated
# readout unit answering on "COM 1". Everything runs in a throwaway config
# folder: the user's own settings stay untouched.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "ZelmarFocus needs a desktop: no display found (DISPLAY is not set)." >&2
  exit 1
fi

"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" "$root/build" --target zelmarfocus focuser-sim nitevision

config=$(mktemp -d)
sim_pid=
cleanup() {
  [ -n "$sim_pid" ] && kill "$sim_pid" 2>/dev/null || true
  rm -rf "$config"
}
trap cleanup EXIT

# The simulated unit moves a little after each answer, so polling shows change.
"$root/build/bin/focuser-sim" --position 12.345 --step 0.001 \
  --link "$config/ZelmarFocus/ports/COM1" >"$config/sim.out" &
sim_pid=$!
for _ in $(seq 50); do [ -s "$config/sim.out" ] && break; sleep 0.1; done
if [ ! -s "$config/sim.out" ] || ! kill -0 "$sim_pid" 2>/dev/null; then
  echo "The simulated focuser did not start (no pseudo-terminal?); see the message above." >&2
  exit 1
fi
echo "Simulated focuser on $(cat "$config/sim.out"), mapped to COM 1. Press Connect on the Setup tab."

XDG_CONFIG_HOME="$config" "$root/build/bin/zelmarfocus"
