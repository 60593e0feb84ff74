#!/usr/bin/env bash
# The driver under a real indiserver reads the simulated unit: the reading with
# five decimals, the same in focuser steps, its change as the focuser moves,
# the zero mark, the setpoints' nearness, and the settings kept across a restart.
#   check_reading.sh BIN_DIR
source "$(dirname "$0")/indi_support.sh"
# It disconnects and connects again, as a user would.
as_normal_user

start_unit --position 12.345
start_server indi_zelmarfocus
connect_driver

# The default poll period, and the shortest that leaves room for the reply window.
prop_is "$device.POLLING_PERIOD.PERIOD_MS" 1000 || fail "default poll period $(getprop "$device.POLLING_PERIOD.PERIOD_MS")"
setprop "$device.POLLING_PERIOD.PERIOD_MS=100"
wait_for "a poll period below 200 ms refused" 10 prop_is "$device.POLLING_PERIOD._STATE" Alert
prop_is "$device.POLLING_PERIOD.PERIOD_MS" 1000 || fail "poll period $(getprop "$device.POLLING_PERIOD.PERIOD_MS") taken"
setprop "$device.POLLING_PERIOD.PERIOD_MS=200"
wait_for "the poll period" 10 prop_is "$device.POLLING_PERIOD.PERIOD_MS" 200

wait_for "the reading 12.345" 20 prop_near "$device.READOUT_POSITION.POSITION" 12.345 0.0000001
wait_for "the reading's state Ok" 20 prop_is "$device.READOUT_POSITION._STATE" Ok
prop_is "$device.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION" 1234500 ||
  fail "steps $(getprop "$device.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION"), not 1234500"
prop_is "$device.READOUT_POSITION._PERM" ro || fail "the reading is not read-only"
# Writable: a new position is a guided move's target (check_guided_moves.py).
prop_is "$device.ABS_FOCUS_POSITION._PERM" rw || fail "the steps are $(getprop "$device.ABS_FOCUS_POSITION._PERM")"
prop_is "$device.READOUT_RELATIVE._PERM" ro || fail "the relative reading is not read-only"
# The readout cannot move the focuser: no motion property but Stop, which ends a guided move.
for motion in FOCUS_MOTION REL_FOCUS_POSITION FOCUS_SYNC; do
  if indi_getprop -h 127.0.0.1 -p "$port" -t 1 "$device.$motion.*" >/dev/null 2>&1; then
    fail "$motion is offered"
  fi
done

# Steps per unit: 1000 makes 12.345 into 12345 steps.
setprop "$device.STEPS_PER_UNIT.STEPS=1000"
wait_for "steps at 1000 per unit" 10 prop_is "$device.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION" 12345

# Setpoints: 1 taken from the reading sits exactly on it (Ok), 2 typed 0.0015
# away is near (Busy), 3 is away (Idle).
setprop "$device.SETPOINT_SET.SET_1=On"
setprop "$device.SETPOINT_2.SETPOINT_2=12.3435"
setprop "$device.SETPOINT_3.SETPOINT_3=12.5"
setprop "$device.SETPOINT_1_NOTE.NOTE_1=best focus, L filter"
long_note=$(printf '%.0s, Ha filter with the 2x barlow' $(seq 30)) # about 1000 characters
setprop "$device.SETPOINT_2_NOTE.NOTE_2=$long_note"
wait_for "setpoint 1 exactly on" 10 prop_is "$device.SETPOINT_NEARNESS.NEARNESS_1" Ok
wait_for "setpoint 2 near" 10 prop_is "$device.SETPOINT_NEARNESS.NEARNESS_2" Busy
wait_for "setpoint 3 away" 10 prop_is "$device.SETPOINT_NEARNESS.NEARNESS_3" Idle
prop_near "$device.SETPOINT_1.SETPOINT_1" 12.345 0.0000001 || fail "setpoint 1 $(getprop "$device.SETPOINT_1.SETPOINT_1")"

# The zero mark: the relative reading becomes 0.
prop_near "$device.READOUT_RELATIVE.RELATIVE_POSITION" 12.345 0.0000001 || fail "relative before the zero mark"
setprop "$device.FOCUS_ZERO.SET_ZERO=On"
wait_for "the zero mark" 10 prop_near "$device.ZERO_MARK.ZERO_MARK_VALUE" 12.345 0.0000001
wait_for "the relative reading 0" 10 prop_near "$device.READOUT_RELATIVE.RELATIVE_POSITION" 0 0.0000001

# The driver's values are stored at each change, INDI's configuration (the poll
# period) when asked to: a new server and driver have them again.
prop_is "$device.CONFIG_PROCESS._STATE" Idle || fail "the configuration was saved before it was asked to"
setprop "$device.CONFIG_PROCESS.CONFIG_SAVE=On"
wait_for "the configuration saved" 10 prop_is "$device.CONFIG_PROCESS._STATE" Ok
kill "$server_pid"
wait "$server_pid" 2>/dev/null || true
server_pid=
start_server indi_zelmarfocus
connect_driver
wait_for "the steps per unit after a restart" 10 prop_is "$device.STEPS_PER_UNIT.STEPS" 1000
prop_near "$device.SETPOINT_2.SETPOINT_2" 12.3435 0.0000001 || fail "setpoint 2 after a restart"
prop_is "$device.SETPOINT_1_NOTE.NOTE_1" "best focus, L filter" || fail "note 1 after a restart"
prop_is "$device.SETPOINT_2_NOTE.NOTE_2" "$long_note" || fail "note 2 after a restart: $(getprop "$device.SETPOINT_2_NOTE.NOTE_2" | wc -c) characters"
prop_near "$device.ZERO_MARK.ZERO_MARK_VALUE" 12.345 0.0000001 || fail "zero mark after a restart"

# The focuser moves: each reading follows, in steps too.
stop_unit
setprop "$device.CONNECTION.DISCONNECT=On"
wait_for "the disconnection" 10 prop_is "$device.CONNECTION.CONNECT" Off
start_unit --position 20 --step 0.001
connect_driver
setprop "$device.STEPS_PER_UNIT.STEPS=100000"
setprop "$device.POLLING_PERIOD.PERIOD_MS=200"
first=$(getprop "$device.READOUT_POSITION.POSITION")
wait_for "a reading past $first" 20 awk -v f="$first" -v p="$port" -v d="$device" 'BEGIN {
  cmd = "indi_getprop -h 127.0.0.1 -p " p " -t 3 -1 " d ".READOUT_POSITION.POSITION"; cmd | getline v; exit !(v > f + 0.0015) }'
# Two reads a reply apart may differ by one step of the unit (100 steps); on a
# busy machine more polls may fall between them, so a pair is read until one
# comes from neighbouring replies.
steps_follow_reading() {
  reading=$(getprop "$device.READOUT_POSITION.POSITION") || return 1
  steps=$(getprop "$device.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION") || return 1
  awk -v r="$reading" -v s="$steps" 'BEGIN { d = s - r * 100000; if (d < 0) d = -d; exit !(d <= 100.5) }'
}
wait_for "steps that follow the reading" 20 steps_follow_reading
echo "PASS: reading $reading, steps $steps"
