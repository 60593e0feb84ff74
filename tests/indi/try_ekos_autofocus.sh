#!/usr/bin/env bash
# Ekos itself focuses by hand: KStars' Auto Focus (Linear 1 Pass) runs against
# the driver on the simulated unit, whose knob a scripted person turns to each
# target Ekos asks for. The CCD simulator draws a fixed star field (a stand-in
# for the gsc catalogue program, which Debian does not ship) and blurs it by
# its active focuser's steps, squared distance from a best focus hidden where
# only the V-curve can find it. Each run must end with focus found and the
# final reading within one Ekos step of the hidden best; screenshots of the
# V-curve go to SHOTS_DIR.
#   tests/indi/try_ekos_autofocus.sh BIN_DIR [SHOTS_DIR]
# ZELMAR_EKOS_RUNS (3) runs in one KStars session. ZELMAR_EKOS_FOCUSER=simulator
# runs the same against INDI's own focuser simulator, to tell the sky and Ekos
# apart from the driver. What else it installs and takes: kstars_support.sh.
source "$(dirname "$0")/kstars_support.sh"
here=$(cd "$(dirname "$0")" && pwd)
runs=${ZELMAR_EKOS_RUNS:-3}
use_simulator=0
[ "${ZELMAR_EKOS_FOCUSER:-}" = simulator ] && use_simulator=1

# The scale: readings 12.00000 and up map to steps from 0 at the default
# 100000 steps a unit, inside the CCD simulator's focus range (0 to 100000).
steps_origin=12.0
steps_per_unit=100000
start_reading=12.345
start_steps=34500
# Ekos' step: 0.02 of a unit, eight times the driver's tolerance; the V-curve
# spans some twenty steps around the start.
ekos_step=2000
max_travel=30000
# The hidden best focus of each run, in steps: between Ekos' sample points and
# off the start, on both sides.
hidden_best=(37130 31870 35950)
# The person turns 0.02 of a unit a second.
hand_pace=0.02

if [ $use_simulator = 1 ]; then
  focuser="Focuser Simulator"
  focuser_driver=indi_simulator_focus
else
  focuser=$device
  focuser_driver=indi_zelmarfocus
fi
steps_property="$focuser.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION"

step "the stand-in gsc on the CCD simulator's PATH"
mkdir -p "$work/gsc"
ln -s "$here/gsc_stand_in.py" "$work/gsc/gsc"
export PATH="$work/gsc:$PATH"

if [ $use_simulator = 0 ]; then
  step "the simulated unit on a pty, its knob turned through a FIFO"
  mkfifo "$work/knob"
  # Held open for writing here, so that neither end waits for the other.
  exec 8<>"$work/knob"
  focuser-sim --link "$work/unit" --position "$start_reading" --hand <"$work/knob" >"$work/unit.out" 2>&1 &
  unit_pid=$!
  wait_for_link "$work/unit"
fi

step "indiserver with $focuser_driver, indi_simulator_ccd and indi_simulator_telescope"
start_server "$focuser_driver" indi_simulator_ccd indi_simulator_telescope
if [ $use_simulator = 0 ]; then
  wait_for "the driver's port property" 30 getprop "$device.DEVICE_PORT.PORT"
  setprop "$device.DEVICE_PORT.PORT=$work/unit"
  setprop "$device.CONNECTION.CONNECT=On"
  steps_is() { [ "$(getprop "$steps_property")" = "$1" ]; }
  wait_for "the reading live" 60 steps_is 1234500
  setprop "$device.STEPS_ORIGIN.ORIGIN=$steps_origin"
  setprop "$device.STEPS_PER_UNIT.STEPS=$steps_per_unit"
  wait_for "the steps from the new origin" 30 steps_is "$start_steps"
  guided() { [ "$(getprop "$device.GUIDED_MOVES.INDI_ENABLED")" = On ]; }
  guided || fail "the driver offers no guided moves (GUIDED_MOVES.INDI_ENABLED On)"
  ok "ZelmarFocus reads $start_reading = $start_steps steps, guided moves on"

  step "the scripted hand at the knob"
  mkfifo "$work/hand-orders"
  exec 9<>"$work/hand-orders"
  python3 -u "$here/hand_on_knob.py" "$port" "$work/knob" "$start_reading" "$hand_pace" \
    <"$work/hand-orders" >"$work/hand.log" 2>&1 &
  helper_pids+=($!)
fi

step "a virtual X display and a D-Bus session of their own"
# Ekos' Focus settings: Linear 1 Pass on the whole field.
start_display_and_bus <<EOF

[Focus]
FocusAlgorithm=Linear 1 Pass
FocusUseFullField=true
FocusSubFrame=false
FocusExposure=1
FocusTicks=$ekos_step
FocusMaxTravel=$max_travel
FocusOutSteps=5
FocusSettleTime=0
EOF

first_kstars_run
add_profile "Hand focus" "CCD Simulator:CCD" "Telescope Simulator:Mount" "$focuser:Focuser"

step "KStars and Ekos on the profile"
start_kstars
start_ekos "Hand focus"
wait_for "the focuser in Ekos" 60 has_device "$focuser"
wait_for "the camera in Ekos" 60 has_device "CCD Simulator"
connected() { [ "$(getprop "$1.CONNECTION.CONNECT")" = On ]; }
wait_for "the camera connected" 60 connected "CCD Simulator"
wait_for "the mount connected" 60 connected "Telescope Simulator"
wait_for "Ekos' Focus module" 120 ekos_call /Focus org.freedesktop.DBus.Introspectable.Introspect
focuser_in_focus() { [ "$(dbus_call /KStars/Ekos/Focus org.freedesktop.DBus.Properties.Get org.kde.kstars.Ekos.Focus focuser)" = "(<'$focuser'>,)" ]; }
wait_for "$focuser in Ekos' Focus module" 60 focuser_in_focus
can_autofocus() { [ "$(ekos_call /Focus org.kde.kstars.Ekos.Focus.canAutoFocus)" = "(true,)" ]; }
wait_for "Ekos able to autofocus" 60 can_autofocus
still_running "Ekos connecting the devices"

step "the camera blurs by $focuser's steps"
setprop "CCD Simulator.ACTIVE_DEVICES.ACTIVE_FOCUSER=$focuser"
setprop "CCD Simulator.ACTIVE_DEVICES.ACTIVE_TELESCOPE=Telescope Simulator"
active_focuser() { [ "$(getprop "CCD Simulator.ACTIVE_DEVICES.ACTIVE_FOCUSER")" = "$focuser" ]; }
wait_for "the camera's focuser" 30 active_focuser
# Ekos' settings over D-Bus as well: box size, step, travel, tolerance.
ekos_call /Focus org.kde.kstars.Ekos.Focus.setAutoFocusParameters 64 "$ekos_step" "$max_travel" 1.0 >/dev/null
ekos_call /Focus org.kde.kstars.Ekos.Focus.setAutoSubFrameEnabled false >/dev/null

# bring_to STEPS: the focuser at STEPS before a run, the person defocusing by
# hand (or the simulator moved).
bring_to() {
  local steps=$1
  if [ $use_simulator = 1 ]; then
    setprop "$steps_property=$steps"
  else
    echo "turn-to $(awk -v s="$steps" -v o="$steps_origin" -v u="$steps_per_unit" 'BEGIN { printf "%.5f", o + s / u }')" >&9
  fi
  steps_near() { awk -v a="$(getprop "$steps_property")" -v b="$1" 'BEGIN { d = a - b; exit !(d <= 50 && d >= -50) }'; }
  wait_for "the focuser at $steps" 120 steps_near "$steps"
  # The driver's move or the simulator's motion over before Ekos starts.
  steps_ok() { [ "$(getprop "$focuser.ABS_FOCUS_POSITION._STATE")" = Ok ]; }
  wait_for "the steps Ok" 60 steps_ok
}
# Ekos::FocusState: 1 complete, 2 failed, 3 aborted.
focus_done() { case "$(focus_property status)" in 1 | 2 | 3) return 0 ;; *) return 1 ;; esac }
focus_busy() { [ "$(focus_property status)" -ge 4 ] 2>/dev/null; }
# Ekos' moves so far, as its Focus log tells them.
focus_moves() { focus_log | sed "s/', '/\n/g" | grep -c 'Focusing [a-z]* by' || true; }

results=()
for run in $(seq 1 "$runs"); do
  best=${hidden_best[$(((run - 1) % ${#hidden_best[@]}))]}
  step "run $run: best focus hidden at $best steps, the focuser at $start_steps"
  setprop "CCD Simulator.SIM_FOCUSING.SIM_FOCUS_POSITION=$best;SIM_FOCUS_MAX=100000;SIM_SEEING=3.5"
  best_set() { [ "$(getprop "CCD Simulator.SIM_FOCUSING.SIM_FOCUS_POSITION")" = "$best" ]; }
  wait_for "the hidden best" 30 best_set
  bring_to "$start_steps"
  hand_lines_before=$(grep -c '^move ' "$work/hand.log" 2>/dev/null || true)
  log_before=$(focus_moves)
  run_began=$SECONDS
  dbus_call /KStars/Ekos/Focus org.kde.kstars.Ekos.Focus.start >/dev/null 2>&1 || true
  wait_for "Auto Focus under way" 60 focus_busy
  shot_at=$((SECONDS + 60))
  until focus_done; do
    [ $((SECONDS - run_began)) -lt 1800 ] || break
    kstars_alive || fail "KStars ended during Auto Focus: $(kstars_end)"
    dismiss_dialogs
    if [ $SECONDS -ge $shot_at ]; then
      show_focus_tab
      shot "ekos-autofocus-run$run-under-way"
      shot_at=$((SECONDS + 120))
    fi
    sleep 1
  done
  status=$(focus_property status)
  show_focus_tab
  shot "ekos-autofocus-run$run"
  echo "   Focus module log (newest first):"
  focus_log | tr -d "()<>[]" | sed "s/', '/\n/g; s/'//g" | sed -n '1,14s/^/     /p'
  if [ $use_simulator = 0 ]; then
    echo "   the hand:"
    tail -n +"$((hand_lines_before + 1))" "$work/hand.log" | grep '^move ' | sed 's/^/     /' || true
  fi
  [ "$status" = 1 ] || fail "run $run: Auto Focus ended with status $status, not complete, after $((SECONDS - run_began)) s"
  final=$(getprop "$steps_property")
  moves=$(($(focus_moves) - log_before))
  off=$(awk -v a="$final" -v b="$best" 'BEGIN { d = a - b; if (d < 0) d = -d; print d }')
  results+=("run $run: final $final steps, hidden best $best, off by $off (one Ekos step: $ekos_step), $moves moves, $((SECONDS - run_began)) s")
  [ "$off" -le "$ekos_step" ] || fail "run $run: focus found at $final steps, $off from the hidden best $best"
  ok "run $run: focus found at $final steps, $off from the hidden best $best, $moves moves"
  still_running "Auto Focus run $run"
done
printf '   %s\n' "${results[@]}"
echo "$kstars_script: $passed passed, 0 failed"
