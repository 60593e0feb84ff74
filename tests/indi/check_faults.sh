#!/usr/bin/env bash
# Faults as INDI users meet them: a unit that falls silent turns the reading to
# Alert with one message, and back to Ok when it answers again; a port that
# vanishes turns the connection to Alert, and the driver opens it again by
# itself when the device is back; garbage replies are told once, at debug level,
# and the driver lives on.
#   check_faults.sh BIN_DIR
source "$(dirname "$0")/indi_support.sh"
# It reopens a lost port and disconnects, as a user would meet it.
as_normal_user

start_unit --position 3.25
start_server indi_zelmarfocus
connect_driver
setprop "$device.POLLING_PERIOD.PERIOD_MS=200"
wait_for "the reading" 20 prop_near "$device.READOUT_POSITION.POSITION" 3.25 0.0000001
wait_for "the reading's state Ok" 10 prop_is "$device.READOUT_POSITION._STATE" Ok
start_messages

# A poll period that is no number is refused; polling goes on as it was.
setprop "$device.POLLING_PERIOD.PERIOD_MS=NaN" || true
wait_for "NaN refused" 10 prop_is "$device.POLLING_PERIOD._STATE" Alert
prop_near "$device.POLLING_PERIOD.PERIOD_MS" 200 0 || fail "the poll period is $(getprop "$device.POLLING_PERIOD.PERIOD_MS")"
watch_until=$((SECONDS + 3)) # polling stopped would turn the reading to Alert within this
while [ $SECONDS -lt $watch_until ]; do
  prop_is "$device.READOUT_POSITION._STATE" Ok || fail "the reading is $(getprop "$device.READOUT_POSITION._STATE") after NaN"
done

# Silent: Alert, told once however many polls go unanswered.
kill -USR1 "$unit_pid"
wait_for "Alert on a silent unit" 20 prop_is "$device.READOUT_POSITION._STATE" Alert
prop_is "$device.ABS_FOCUS_POSITION._STATE" Alert || fail "the steps stay $(getprop "$device.ABS_FOCUS_POSITION._STATE")"
prop_is "$device.CONNECTION._STATE" Ok || fail "a silent unit is no lost port"
# Nothing is taken from a reading that is no longer live, and no light says "on it".
prop_is "$device.SETPOINT_NEARNESS._STATE" Alert || fail "the setpoint lights stay $(getprop "$device.SETPOINT_NEARNESS._STATE")"
zero_before=$(getprop "$device.ZERO_MARK.ZERO_MARK_VALUE")
setprop "$device.FOCUS_ZERO.SET_ZERO=On" || true
wait_for "the zero refused" 10 prop_is "$device.FOCUS_ZERO._STATE" Alert
[ "$(getprop "$device.ZERO_MARK.ZERO_MARK_VALUE")" = "$zero_before" ] || fail "a silent unit's reading became the zero mark"
sleep_until=$((SECONDS + 3)) # let more polls go unanswered: the test is that they say nothing
while [ $SECONDS -lt $sleep_until ]; do getprop "$device.READOUT_POSITION._STATE" >/dev/null || true; done
kill -USR2 "$unit_pid"
wait_for "Ok when the unit answers again" 20 prop_is "$device.READOUT_POSITION._STATE" Ok
[ "$(count_messages 'does not answer')" -eq 1 ] || fail "$(count_messages 'does not answer') messages of silence, not 1"
[ "$(count_messages 'answers again')" -eq 1 ] || fail "$(count_messages 'answers again') messages of recovery, not 1"

# Vanished: the connection in Alert, then back by itself on a new unit at the same path.
stop_unit
wait_for "Alert on a vanished port" 20 prop_is "$device.CONNECTION._STATE" Alert
prop_is "$device.CONNECTION.CONNECT" On || fail "the driver gave the connection up"
prop_is "$device.READOUT_POSITION._STATE" Alert || fail "the reading of a vanished port is still $(getprop "$device.READOUT_POSITION._STATE")"
start_unit --position 4.5
wait_for "the connection back" 20 prop_is "$device.CONNECTION._STATE" Ok
wait_for "the new unit's reading" 20 prop_near "$device.READOUT_POSITION.POSITION" 4.5 0.0000001
wait_for "the reading's state Ok" 10 prop_is "$device.READOUT_POSITION._STATE" Ok
[ "$(count_messages 'is gone')" -eq 1 ] || fail "$(count_messages 'is gone') messages of the lost port, not 1"

# Garbage: told once at debug level, and the driver still answers.
setprop "$device.DEBUG.ENABLE=On"
wait_for "the debug levels" 10 getprop "$device.DEBUG_LEVEL.DBG_DEBUG"
setprop "$device.DEBUG_LEVEL.DBG_DEBUG=On"
wait_for "debug messages on" 10 prop_is "$device.DEBUG_LEVEL.DBG_DEBUG" On
stop_unit
start_unit --garbage
wait_for "the connection back on the garbage unit" 20 prop_is "$device.CONNECTION._STATE" Ok
wait_for "Alert on garbage" 20 prop_is "$device.READOUT_POSITION._STATE" Alert
wait_for "a debug message on garbage" 20 has_message 'DEBUG\] Unreadable reply'
sleep_until=$((SECONDS + 3)) # more garbage, every kind of it
while [ $SECONDS -lt $sleep_until ]; do getprop "$device.READOUT_POSITION._STATE" >/dev/null || true; done
[ "$(count_messages 'Unreadable reply')" -eq 1 ] || fail "$(count_messages 'Unreadable reply') messages of garbage, not 1"
kill -0 "$server_pid" || fail "indiserver is gone"
prop_is "$device.CONNECTION.CONNECT" On || fail "the driver is gone after garbage"
stop_unit
start_unit --position 5.5
wait_for "the reading after garbage" 20 prop_near "$device.READOUT_POSITION.POSITION" 5.5 0.0000001

# A reply that misses its 150 ms is no reading, not even at the next poll:
# this unit answers each query 300 ms late, after its window has closed.
setprop "$device.POLLING_PERIOD.PERIOD_MS=1000"
stop_unit
start_unit --position 7.5 --delay 300
wait_for "the connection back on the late unit" 20 prop_is "$device.CONNECTION._STATE" Ok
watch_until=$((SECONDS + 4)) # four polls
while [ $SECONDS -lt $watch_until ]; do
  ! prop_near "$device.READOUT_POSITION.POSITION" 7.5 0.0000001 || fail "a late reply was taken for a reading"
done
# Three unanswered polls make it Alert; a busy machine (or an emulated driver)
# may take longer to say so than the watch above.
wait_for "Alert on a late unit" 20 prop_is "$device.READOUT_POSITION._STATE" Alert
stop_unit
start_unit --position 5.5
wait_for "the reading after the late unit" 20 prop_near "$device.READOUT_POSITION.POSITION" 5.5 0.0000001

# Disconnecting while the port is lost ends the reconnecting: a unit that
# comes back then is left alone.
stop_unit
wait_for "Alert on a vanished port" 20 prop_is "$device.CONNECTION._STATE" Alert
setprop "$device.CONNECTION.DISCONNECT=On"
wait_for "the disconnection" 10 prop_is "$device.CONNECTION.CONNECT" Off
start_unit --position 6.5
watch_until=$((SECONDS + 3)) # three reconnect periods: none may open the port
while [ $SECONDS -lt $watch_until ]; do
  prop_is "$device.CONNECTION.CONNECT" Off || fail "the driver connected again after a disconnection"
done
prop_is "$device.CONNECTION._STATE" Idle || fail "the connection is $(getprop "$device.CONNECTION._STATE") after a disconnection"
stop_messages
echo "PASS"
