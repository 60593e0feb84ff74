#!/usr/bin/env bash
# The bridge under a crowd of slow, kept-alive and idle clients (crowd.py)
# while an ordinary client reads the position: every position answered in
# time, each attacker held to its limits, each kind of refusal logged once.
#   check_crowd.sh BIN_DIR
source "$(dirname "$0")/alpaca_support.sh"

start_unit --position 12.345 --step 0.001
start_server indi_zelmarfocus
connect_driver
start_bridge
bridge_on_server
[ "$(alpaca put "$http_port" connected Connected=true)" = 0 ] || fail "PUT Connected=true"
wait_for "the position" 30 value_is_number position

python3 "$(dirname "$0")/crowd.py" "$http_port" "$bridge_pid" 15 || fail "crowd"
kill -0 "$bridge_pid" || fail "the bridge died"
for kind in "too many connections from one address" "headers not whole within 5 s"; do
  count=$(grep -c "($kind)" "$work/bridge.log" || true)
  [ "$count" -eq 1 ] || fail "'$kind' logged $count times"
done
value_is_number position || fail "no position after the crowd"
stop_bridge
echo "PASS"
