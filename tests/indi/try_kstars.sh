#!/usr/bin/env bash
# KStars itself against the driver, as an astronomer runs it: Debian's kstars
# on a virtual X display with a D-Bus session and a home folder of its own,
# connected through its D-Bus interface (/KStars/INDI) to an indiserver that
# runs the driver on the simulated unit and the CCD simulator. It connects the
# device, loads the driver's configuration while connected, edits one setpoint,
# turns guided moves off (saved, the server started again) and starts Ekos on a
# profile with ZelmarFocus as the focuser, which Ekos must then take for one it
# cannot move; after each step KStars must still be running. Screenshots of
# each step go to SHOTS_DIR.
#   tests/indi/try_kstars.sh BIN_DIR [SHOTS_DIR]
# What it installs and the switches it takes: kstars_support.sh.
source "$(dirname "$0")/kstars_support.sh"

step "the simulated unit on a pty"
focuser-sim --link "$work/unit" --position 12.345 >"$work/unit.out" 2>&1 &
unit_pid=$!
wait_for_link "$work/unit"

step "indiserver with indi_zelmarfocus and indi_simulator_ccd"
start_server indi_zelmarfocus indi_simulator_ccd
wait_for "the driver's port property" 30 getprop "$device.DEVICE_PORT.PORT"

step "a virtual X display and a D-Bus session of their own"
start_display_and_bus </dev/null

first_kstars_run
# The Ekos profile: remote, on this server, with the CCD simulator and
# ZelmarFocus as the focuser.
add_profile ZelmarFocus "CCD Simulator:CCD" "ZelmarFocus:Focuser"

step "KStars"
start_kstars
ok "KStars started"

step "connect KStars to the indiserver (/KStars/INDI connect)"
[ "$(indi_call connect 127.0.0.1 "$port")" = "(true,)" ] || fail "connect refused"
wait_for "the device in KStars" 60 has_device "$device"
still_running "connecting to the server"

# The properties in KStars: DEVICE.PROPERTY.ELEMENT, one a line.
properties() { indi_call getProperties "$device" | tr -d "[]()'" | tr ',' '\n' | sed 's/^ *//' | grep -v '^$'; }
kstars_number() { indi_call getNumber "$device" "$1" "$2" | sed 's/^(\(.*\),)$/\1/'; }
kstars_state() { indi_call getPropertyState "$device" "$1" | tr -d "()',\""; }
state_is() { [ "$(kstars_state "$1")" = "$2" ]; }

step "set the port and connect the device through KStars"
has_property() { properties | grep -q "^$device\.$1\.$2$"; }
wait_for "DEVICE_PORT in KStars" 60 has_property DEVICE_PORT PORT
port_is_set() { [ "$(getprop "$device.DEVICE_PORT.PORT")" = "$work/unit" ]; }
# Sent again should the first send go astray (seen once in eight runs: the
# server never had it); KStars' answers are shown.
for _ in 1 2 3; do
  echo "   DEVICE_PORT through KStars: setText $(indi_call setText "$device" DEVICE_PORT PORT "$work/unit")," \
    "sendProperty $(indi_call sendProperty "$device" DEVICE_PORT)"
  sent_until=$((SECONDS + 15))
  until port_is_set || [ $SECONDS -ge $sent_until ]; do sleep 0.5; done
  port_is_set && break
done
port_is_set || fail "the port never reached the driver: $(getprop "$device.DEVICE_PORT.PORT")"
indi_call setSwitch "$device" CONNECTION CONNECT On >/dev/null
indi_call sendProperty "$device" CONNECTION >/dev/null
wait_for "the connection Ok" 60 state_is CONNECTION Ok
live_reading() { awk -v a="$(kstars_number READOUT_POSITION POSITION)" 'BEGIN { d = a - 12.345; exit !(d < 0.00001 && d > -0.00001) }'; }
wait_for "the reading 12.345 in KStars" 60 live_reading
still_running "connecting the device"

step "the INDI Control Panel with the live reading"
panel_shown() { xdotool search --onlyvisible --name 'INDI Control Panel'; }
panel_shown >/dev/null || trigger indi_cpl
wait_for "the INDI Control Panel" 60 panel_shown
# panel_group X Y: the panel's tab of the device, then the group tab at X Y,
# places as KStars 3.6.2 lays the panel out on this display; for the eye only.
panel_group() {
  local panel
  panel=$(panel_shown | head -n 1)
  xdotool mousemove --window "$panel" 184 24 click 1 mousemove --window "$panel" "$1" "$2" click 1 || true
  local settle_until=$((SECONDS + 2))
  while [ $SECONDS -lt $settle_until ]; do sleep 0.5; done
}
panel_group 74 62
shot kstars-panel-live-reading

step "CONFIG_PROCESS.CONFIG_LOAD while connected"
indi_call setSwitch "$device" CONFIG_PROCESS CONFIG_LOAD On >/dev/null
indi_call sendProperty "$device" CONFIG_PROCESS >/dev/null
config_loaded() { ! state_is CONFIG_PROCESS Busy; }
wait_for "the config load answered" 30 config_loaded
watch_until=$((SECONDS + 5)) # KStars' crash on a defined-and-deleted property comes at once
while [ $SECONDS -lt $watch_until ]; do
  kstars_alive || fail "KStars ended after CONFIG_LOAD: $(kstars_end)"
  sleep 0.5
done
still_running "CONFIG_LOAD"
state_is CONNECTION Ok || fail "the connection is $(kstars_state CONNECTION) after CONFIG_LOAD"
wait_for "the reading still live after CONFIG_LOAD" 30 live_reading
shot kstars-after-config-load

# Setpoint N as KStars knows it: its own property SETPOINT_N where each has
# one, or the element SETPOINT_N of the one vector SETPOINTS.
setpoint_property() {
  local name
  name=$(properties | grep -m 1 "^$device\.SETPOINT_$1\.[^.]*$" | cut -d . -f 2,3) ||
    name=$(properties | grep -m 1 "^$device\.SETPOINTS\.SETPOINT_$1$" | cut -d . -f 2,3) ||
    fail "KStars has no setpoint $1"
  echo "$name"
}
server_number() { getprop "$device.$1"; }
near() { awk -v a="$1" -v b="$2" 'BEGIN { d = a - b; exit !(d < 0.000005 && d > -0.000005) }'; }
setpoint_is() { near "$(server_number "$1")" "$2"; }

step "edit one setpoint the way KStars' panel does"
# The panel fills its entry fields once, when a property is defined, and its
# Set button sends the whole property from them: KStars' own copy of each value
# as it was at definition, with the one field the user typed.
declare -a sp
declare -A defined
for n in 1 2 3 4; do
  sp[n]=$(setpoint_property $n)
  defined[${sp[n]}]=$(kstars_number "${sp[n]%%.*}" "${sp[n]#*.}")
done
echo "   setpoints in KStars: ${sp[*]}"
# The other setpoints get values from another client meanwhile, as they would
# from the config, the window's own edits or "Take reading".
others=(1 3 4)
declare -A wanted=([1]=1.5 [3]=3.25 [4]=4.75)
for n in "${others[@]}"; do
  setprop "$device.${sp[n]}=${wanted[$n]}"
  wait_for "setpoint $n at ${wanted[$n]}" 30 setpoint_is "${sp[n]}" "${wanted[$n]}"
done
edited=${sp[2]}
for name in $(properties | grep "^$device\.${edited%%.*}\." | cut -d . -f 2,3); do
  indi_call setNumber "$device" "${name%%.*}" "${name#*.}" "${defined[$name]:-0}" >/dev/null
done
indi_call setNumber "$device" "${edited%%.*}" "${edited#*.}" 2.5 >/dev/null
indi_call sendProperty "$device" "${edited%%.*}" >/dev/null
wait_for "setpoint 2 at 2.5" 30 setpoint_is "$edited" 2.5
panel_group 347 62
shot kstars-panel-setpoint-edited
still_running "editing setpoint 2"
for n in "${others[@]}"; do
  got=$(server_number "${sp[n]}")
  near "$got" "${wanted[$n]}" || fail "setpoint $n is $got after editing setpoint 2, not ${wanted[$n]}"
done
ok "the other setpoints kept 1.5, 3.25 and 4.75"

step "guided moves off: the driver withdraws its movable steps"
setprop "$device.GUIDED_MOVES.INDI_DISABLED=On"
no_movable_steps() { ! getprop "$device.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION" >/dev/null; }
wait_for "ABS_FOCUS_POSITION withdrawn" 30 no_movable_steps
readout_steps() { getprop "$device.READOUT_STEPS.STEPS"; }
wait_for "the steps as READOUT_STEPS" 30 readout_steps
ok "ABS_FOCUS_POSITION withdrawn, the steps $(readout_steps) as READOUT_STEPS"
still_running "guided moves off"
# Saved, and the driver started afresh with it: libindi answers a camera's
# request for a property it once defined from its own cache, deleted or not,
# so only a driver that never offered the steps keeps them away from Ekos.
setprop "$device.CONFIG_PROCESS.CONFIG_SAVE=On"
saved_off() { grep -A 6 "GUIDED_MOVES" "$HOME/.indi/${device}_config.xml" | grep -A 1 INDI_DISABLED | grep -q On; }
wait_for "guided moves off in the driver's configuration" 30 saved_off
restart_server indi_zelmarfocus indi_simulator_ccd
wait_for "the driver's port property" 30 getprop "$device.DEVICE_PORT.PORT"
setprop "$device.DEVICE_PORT.PORT=$work/unit"
setprop "$device.CONNECTION.CONNECT=On"
steps_are() { [ "$(readout_steps)" = 1234500 ]; }
wait_for "the reading live again" 60 steps_are
[ "$(getprop "$device.GUIDED_MOVES.INDI_DISABLED")" = On ] || fail "guided moves on again after the restart"
no_movable_steps || fail "ABS_FOCUS_POSITION offered with guided moves off from the start"
ok "the driver started afresh with guided moves off offers no movable steps"

step "Ekos on a profile with ZelmarFocus as the focuser and the CCD simulator"
# The D-Bus connection steps aside for Ekos' own, as a user's would.
indi_call disconnect 127.0.0.1 "$port" >/dev/null || true
no_device() { ! has_device "$device"; }
wait_for "KStars off the server" 30 no_device
start_ekos ZelmarFocus
wait_for "the device in Ekos" 60 has_device "$device"
wait_for "the device connected in Ekos" 60 state_is CONNECTION Ok
wait_for "the reading live in Ekos" 60 live_reading
still_running "Ekos connecting the devices"
wait_for "Ekos' Focus module" 120 ekos_call /Focus org.freedesktop.DBus.Introspectable.Introspect
still_running "Ekos' Focus module"

step "Ekos' Focus module: a focuser that cannot move; Auto Focus started anyway sends nothing and stops with an error"
[ "$(dbus_call /KStars/Ekos/Focus org.freedesktop.DBus.Properties.Get org.kde.kstars.Ekos.Focus focuser)" = "(<'$device'>,)" ] ||
  fail "Ekos' Focus module has no ZelmarFocus"
can_autofocus=$(ekos_call /Focus org.kde.kstars.Ekos.Focus.canAutoFocus)
[ "$can_autofocus" = "(false,)" ] ||
  fail "Ekos offers Auto Focus with guided moves off: canAutoFocus $can_autofocus; KStars has $(properties | grep -E 'ABS_FOCUS|REL_FOCUS|FOCUS_TIMER|GUIDED' | tr '\n' ' ')"
ok "Ekos offers no Auto Focus"
reading_before=$(readout_steps)
dbus_call /KStars/Ekos/Focus org.kde.kstars.Ekos.Focus.start >/dev/null 2>&1 || true
busy_or_stopped() { [ "$(focus_property status)" != 0 ]; }
wait_for "Auto Focus under way" 60 busy_or_stopped
stop_until=$((SECONDS + 300))
while ! focus_stopped && [ $SECONDS -lt $stop_until ]; do
  kstars_alive || fail "KStars ended during Auto Focus: $(kstars_end)"
  dismiss_dialogs
  sleep 1
done
# The Ekos window alone on its Focus tab, whatever the outcome.
show_focus_tab
shot kstars-ekos-focus
echo "   Focus module log:"
focus_log | tr -d "()<>[]" | sed "s/', '/\n/g; s/'//g" | tail -n 12 | sed 's/^/     /'
echo "   \"Focuser error\" in the Focus module's log: $(focus_log | grep -o 'Focuser error' | wc -l) times"
focus_stopped || fail "Auto Focus still at work after 300 s (status $(focus_property status))"
still_running "Auto Focus"
# Stopped means stopped: no new capture or move starts it again.
watch_until=$((SECONDS + 20))
while [ $SECONDS -lt $watch_until ]; do
  focus_stopped || fail "Auto Focus started again by itself (status $(focus_property status))"
  sleep 1
done
ok "Auto Focus stopped with an error and stayed stopped"
[ "$(readout_steps)" = "$reading_before" ] || fail "the steps changed from $reading_before without the focuser turning"
no_movable_steps || fail "ABS_FOCUS_POSITION is back with guided moves off"
ok "the steps stayed $reading_before, with no movable steps offered"
echo "$kstars_script: $passed passed, 0 failed"
