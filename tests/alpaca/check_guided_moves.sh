#!/usr/bin/env bash
# Guided moves through the bridge, on a real indiserver with the driver and the
# simulated unit turned by a scripted hand: N.I.N.A.'s way of moving (Move,
# IsMoving every 500 ms, Position) brought to the target at a person's pace;
# Halt mid-move; the reading lost mid-move; nobody at the knob; and a driver
# with guided moves Off, which keeps the readout's answer.
#   check_guided_moves.sh BIN_DIR
source "$(dirname "$0")/alpaca_support.sh"
moves="$(dirname "$0")/guided_moves.py"

# The hand's positions reach the unit through a pipe this shell holds open.
mkfifo "$work/knob"
exec 8<>"$work/knob"
# start_unit's, with the pipe as the unit's input: a command put in the
# background takes /dev/null for it unless its own line says otherwise.
"${run_as[@]}" focuser-sim --link "$work/unit" --position 12.345 --hand <&8 >"$work/unit.out" 2>&1 &
unit_pid=$!
wait_for "the simulated unit's line" 10 test -e "$work/unit"
start_server indi_zelmarfocus
connect_driver
setprop "$device.POLLING_PERIOD.PERIOD_MS=200"
start_bridge
bridge_on_server
[ "$(alpaca put "$http_port" connected Connected=true)" = 0 ] || fail "PUT Connected=true"
wait_for "the position" 30 value_is position 1234500
wait_for "guided moves offered" 30 prop_is "$device.GUIDED_MOVES.INDI_ENABLED" On

guided() { python3 "$moves" "$http_port" "$work/knob" "$@"; }

# Out to 12.395 past 12.405 and back; the driver holds what was reached.
final=$(guided turn 1239500) || fail "the move out"
[ "$final" = 1239500 ] || fail "Position $final"
prop_is "$device.FOCUS_TARGET.STAGE" done || fail "stage $(getprop "$device.FOCUS_TARGET.STAGE")"
prop_is "$device.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION" 1239600 ||
  fail "the driver's steps $(getprop "$device.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION")"
# And in again.
final=$(guided turn 1236000) || fail "the move in"

guided halt 1200000 >/dev/null || fail "Halt"
wait_for "the move stopped" 10 prop_is "$device.FOCUS_TARGET.STAGE" stopped

guided not_live 1250000 "$unit_pid" >/dev/null || fail "the reading lost mid-move"
kill -USR2 "$unit_pid"
wait_for "position live again" 30 value_is_number position

setprop "$device.GUIDE_TIMEOUT.TIMEOUT=5"
wait_for "the shorter time-out" 10 prop_near "$device.GUIDE_TIMEOUT.TIMEOUT" 5 0
guided unattended 1250000 >/dev/null || fail "nobody at the knob"
prop_is "$device.FOCUS_TARGET.STAGE" "timed out" || fail "stage $(getprop "$device.FOCUS_TARGET.STAGE")"

# Guided moves Off: the readout's answers, as before.
setprop "$device.GUIDED_MOVES.INDI_DISABLED=On"
refused() { [ "$(alpaca put "$http_port" move Position=1239500)" = 1024 ]; }
wait_for "Move refused" 10 refused
[ "$(alpaca put "$http_port" halt)" = 1024 ] || fail "Halt with guided moves Off"
value_is ismoving False || fail "IsMoving with guided moves Off"
# Off withdraws the driver's steps property; the position stays, from READOUT_STEPS.
value_is_number position || fail "position with guided moves Off: $(alpaca value "$http_port" position)"
stop_bridge
echo "PASS"
