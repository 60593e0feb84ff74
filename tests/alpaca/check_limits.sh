#!/usr/bin/env bash
# The bridge's HTTP at its edges (limits.py): 20,000 headers and a 100 MB
# body refused with memory flat; pipelined, half-closed, HEAD and bodiless PUT
# requests answered. The HTTP side alone: no indiserver behind it.
#   check_limits.sh BIN_DIR
source "$(dirname "$0")/alpaca_support.sh"

# Nothing listens on this port: the bridge keeps trying, and serves meanwhile.
port=$((20000 + RANDOM % 40000))
start_bridge
python3 "$(dirname "$0")/limits.py" "$http_port" "$bridge_pid" || fail "limits"
kill -0 "$bridge_pid" || fail "the bridge died"
for kind in "body too large"; do
  count=$(grep -c "($kind)" "$work/bridge.log" || true)
  [ "$count" -eq 1 ] || fail "'$kind' logged $count times"
done
repeated=$(sort "$work/bridge.log" | uniq -d)
[ -z "$repeated" ] || fail "logged more than once: $repeated"
stop_bridge
echo "PASS"
