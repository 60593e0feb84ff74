#!/usr/bin/env bash
# The readout page in a real browser (tests/alpaca/readout_page.py) against the
# real bridge, the driver under indiserver and the simulated unit on a pty,
# played by a scripted hand.
#   check_readout_page.sh BIN_DIR [SCREENSHOT_DIR]
source "$(dirname "$0")/alpaca_support.sh"
shots=${2:-$work}

mkfifo "$work/hand"
# Held open both ways, so that the unit never sees the end of its input.
exec 8<>"$work/hand"
# start_unit's way, with the hand as its input (a command sent to the
# background reads nothing unless told where from).
focuser-sim --link "$work/unit" --hand --position 12.345 <"$work/hand" >"$work/unit.out" 2>&1 &
unit_pid=$!
wait_for "the simulated unit's line" 10 test -e "$work/unit"
start_server indi_zelmarfocus
connect_driver
period_ms=1000
setprop "$device.POLLING_PERIOD.PERIOD_MS=$period_ms"
setprop "$device.SETPOINT_1.SETPOINT_1=12.345"
setprop "$device.SETPOINT_2.SETPOINT_2=12.346"
setprop "$device.SETPOINT_3.SETPOINT_3=12.5"
setprop "$device.SETPOINT_4.SETPOINT_4=0"
setprop "$device.SETPOINT_1_NOTE.NOTE_1=Camera"
setprop "$device.SETPOINT_2_NOTE.NOTE_2=Filter"

/usr/bin/python3 "$(dirname "$0")/readout_page.py" "$bin_dir/zelmarfocus-alpaca" "$port" "$work/hand" \
  "$unit_pid" "$period_ms" "$work" "$shots"
