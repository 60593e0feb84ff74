#!/usr/bin/env bash
# The bridge between a real indiserver with the driver and the simulated unit,
# and an Alpaca client: every member, transaction ids, casing, error numbers,
# the management API, discovery by unicast, the position following the unit,
# the reading that is not live, a stable UniqueID, and one log line per kind
# of bad request.
#   check_bridge.sh BIN_DIR
source "$(dirname "$0")/alpaca_support.sh"

# The unit moves 0.001 (100 steps) at each reading.
start_unit --position 12.345 --step 0.001
start_server indi_zelmarfocus
connect_driver
setprop "$device.POLLING_PERIOD.PERIOD_MS=200"
# The members as a driver that only reads answers them; guided moves have their own check.
setprop "$device.GUIDED_MOVES.INDI_DISABLED=On"
start_bridge

bridge_on_server
alpaca members "$http_port" "$discovery_port" || fail "members"
# Connected is each client's own: the client of the steps below connects too.
[ "$(alpaca put "$http_port" connected Connected=true)" = 0 ] || fail "PUT Connected=true"
wait_for "the position" 30 value_is_number position
alpaca clients "$http_port" || fail "two clients"
setprop "$device.GUIDED_MOVES.INDI_ENABLED=On"
wait_for "ABS_FOCUS_POSITION offered again" 20 getprop "$device.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION"

# The position is the driver's steps: the same integer as ABS_FOCUS_POSITION.
# The unit moves on at each reading, so the bridge's answer must lie between the
# driver's value read before it and the one read after, on the unit's 100-step grid.
same_as_driver() {
  local before after steps
  before=$(getprop "$device.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION") || return 1
  steps=$(alpaca value "$http_port" position) || return 1
  after=$(getprop "$device.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION") || return 1
  [ "$before" -le "$steps" ] && [ "$steps" -le "$after" ] && [ $(((steps - 1234500) % 100)) -eq 0 ]
}
wait_for "position = ABS_FOCUS_POSITION" 30 same_as_driver
first=$(alpaca value "$http_port" position)
[ "$first" -ge 1234500 ] || fail "position $first below the unit's start 1234500"
moved_on() { [ "$(alpaca value "$http_port" position)" -gt "$1" ]; }
wait_for "the position following the unit" 30 moved_on "$first"

# The unit falls silent: position answers an error, never the last number.
kill -USR1 "$unit_pid"
wait_for "position not live" 30 value_is position "error 1280"
value_is connected True || fail "connected while the unit is silent: $(alpaca value "$http_port" connected)"
for i in 1 2 3 4 5; do
  value_is position "error 1280" || fail "a number while the unit is silent: $(alpaca value "$http_port" position)"
done
kill -USR2 "$unit_pid"
wait_for "position live again" 30 value_is_number position

# maxstep: the driver's FOCUS_MAX where it has one, else the largest int32.
if max=$(getprop "$device.FOCUS_MAX.FOCUS_MAX_VALUE"); then
  value_is maxstep "${max%.*}" || fail "maxstep $(alpaca value "$http_port" maxstep), FOCUS_MAX $max"
else
  value_is maxstep 2147483647 || fail "maxstep $(alpaca value "$http_port" maxstep) without FOCUS_MAX"
fi

# Bad requests: many of one kind, one log line for the kind.
for i in $(seq 1 30); do
  curl -s -o /dev/null "http://127.0.0.1:$http_port/api/v1/focuser/0/nosuchmember"
  curl -s -o /dev/null "http://127.0.0.1:$http_port/api/v1/focuser/0/position?ClientTransactionID=x$i"
done
[ "$(grep -c 'unknown device or member' "$work/bridge.log")" -eq 1 ] || fail "unknown members logged $(grep -c 'unknown device or member' "$work/bridge.log") times"
[ "$(grep -c 'bad ClientID or ClientTransactionID' "$work/bridge.log")" -eq 1 ] || fail "bad ids not logged once"

# The UniqueID stays across a restart; another device has another one.
id=$(alpaca uniqueid "$http_port")
stop_bridge
start_bridge
[ "$(alpaca uniqueid "$http_port")" = "$id" ] || fail "UniqueID changed across a restart"
stop_bridge
start_bridge --device OtherFocus
other=$(alpaca uniqueid "$http_port")
[ "$other" != "$id" ] || fail "another device has the same UniqueID"
stop_bridge

# The default ports, as users get them: HTTP 32323 and discovery 32227.
if ! port_is_taken 32323; then
  zelmarfocus-alpaca --indi "127.0.0.1:$port" >>"$work/bridge.log" 2>&1 &
  bridge_pid=$!
  http_port=32323
  wait_for "the bridge on its default port" 20 port_is_taken 32323
  [ "$(alpaca discover 32227)" = '{"AlpacaPort": 32323}' ] || fail "discovery on 32227: $(alpaca discover 32227)"
  stop_bridge
fi
echo "PASS"
