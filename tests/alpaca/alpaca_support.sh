# Shared steps of the Alpaca bridge's tests, on top of the INDI tests' own
# (a private indiserver, the simulated unit on a pty, indi_getprop/indi_setprop):
# the bridge on free ports of 127.0.0.1's, and the Python client.
# Arguments of the sourcing script: BIN_DIR.
source "$(dirname "${BASH_SOURCE[0]}")/../indi/indi_support.sh"

client="$(dirname "${BASH_SOURCE[0]}")/alpaca.py"
bridge_pid=
http_port=
discovery_port=

stop_bridge_on_exit() {
  local status=$?
  [ -n "$bridge_pid" ] && stop_process "$bridge_pid"
  if [ $status -eq 0 ] && grep -q 'Sanitizer\|runtime error:' "$work/bridge.log" 2>/dev/null; then
    echo "FAIL: a sanitizer reported in the bridge"
    status=1
  fi
  if [ $status -ne 0 ] && [ -f "$work/bridge.log" ]; then
    echo "--- bridge log"
    tail -n 40 "$work/bridge.log"
  fi
  (exit $status)
  cleanup
}
trap stop_bridge_on_exit EXIT

alpaca() { python3 "$client" "$@"; }
value_is() { [ "$(alpaca value "$http_port" "$1")" = "$2" ]; }
value_is_number() { alpaca value "$http_port" "$1" | grep -qx '[0-9]\+'; }


# start_bridge ARGS...: the bridge on free HTTP and discovery ports, serving
# once its HTTP port answers. Options given win over these.
start_bridge() {
  local attempt
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    http_port=$((20000 + RANDOM % 40000))
    discovery_port=$((20000 + RANDOM % 40000))
    port_is_taken "$http_port" && continue
    zelmarfocus-alpaca --indi "127.0.0.1:$port" --port "$http_port" --discovery-port "$discovery_port" "$@" \
      >>"$work/bridge.log" 2>&1 &
    bridge_pid=$!
    listens "$bridge_pid" "$http_port" && return 0
    stop_process "$bridge_pid"
    bridge_pid=
  done
  fail "the bridge did not start"
}

# bridge_on_server: waits until the bridge is an INDI client of the server.
bridge_on_server() {
  wait_for "the bridge on indiserver" 20 grep -q "connected to indiserver" "$work/bridge.log"
}

# stop_bridge: SIGTERM, and the bridge ends on its own with status 0.
stop_bridge() {
  kill -TERM "$bridge_pid"
  local status=0
  wait "$bridge_pid" || status=$?
  bridge_pid=
  [ $status -eq 0 ] || fail "the bridge ended with status $status on SIGTERM"
}
