#!/usr/bin/env bash
# A hung driver or indiserver never yields a number: with either stopped
# (SIGSTOP), position and devicestate answer "not live" (0x500) within three
# of the driver's poll periods, and a live number again once it goes on.
#   check_stale.sh BIN_DIR
source "$(dirname "$0")/alpaca_support.sh"

start_unit --position 12.345 --step 0.001
start_server indi_zelmarfocus
connect_driver
period_ms=500
setprop "$device.POLLING_PERIOD.PERIOD_MS=$period_ms"
start_bridge
bridge_on_server
[ "$(alpaca put "$http_port" connected Connected=true)" = 0 ] || fail "PUT Connected=true"
wait_for "the position" 30 value_is_number position
driver_pid=$(pgrep -P "$server_pid" -f "indi_zelmarfocus$") || fail "no driver under indiserver"

alpaca hang "$http_port" "$driver_pid" "$period_ms" indi_zelmarfocus || fail "the driver stopped"
alpaca hang "$http_port" "$server_pid" "$period_ms" indiserver || fail "indiserver stopped"
stop_bridge
echo "PASS"
