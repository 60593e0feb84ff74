#!/usr/bin/env bash
# KStars itself against the driver, as an astronomer runs it: Debian's kstars
# on a virtual X display with a D-Bus session and a home folder of its own,
# connected through its D-Bus interface (/KStars/INDI) to an indiserver that
# runs the driver on the simulated unit and the CCD simulator. It connects the
# device, loads the driver's configuration while connected, edits one setpoint
# and starts Ekos on a profile with ZelmarFocus as the focuser; after each step
# KStars must still be running. Screenshots of each step go to SHOTS_DIR.
#   tests/indi/try_kstars.sh BIN_DIR [SHOTS_DIR]
# Installs kstars, xvfb, imagemagick and xdotool with apt-get when they are
# missing (root then). KDE_DEBUG=1 keeps KDE's crash handler out, so that a
# crash ends KStars with its signal; ZELMAR_KSTARS_GDB=1 runs it under gdb and
# prints the backtrace of a crash.
set -euo pipefail
bin_dir=$(cd "$1" && pwd)
shots=${2:-$bin_dir/../kstars-shots}
mkdir -p "$shots"
shots=$(cd "$shots" && pwd)
device=ZelmarFocus

passed=0
fail() {
  echo "FAIL: $*"
  echo "kstars: $passed passed, 1 failed"
  exit 1
}
step() { echo "== $*"; }
ok() {
  passed=$((passed + 1))
  echo "ok: $*"
}

needed=(kstars Xvfb dbus-daemon dbus-send gdbus import xdotool sqlite3 indiserver indi_simulator_ccd indi_getprop)
missing=()
for tool in "${needed[@]}"; do command -v "$tool" >/dev/null || missing+=("$tool"); done
if [ ${#missing[@]} -gt 0 ]; then
  [ "$(id -u)" -eq 0 ] || fail "missing ${missing[*]}; run as root to install them"
  step "apt-get install kstars and the tools of this check (missing: ${missing[*]})"
  DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends \
    kstars xvfb dbus-daemon dbus-bin libglib2.0-bin imagemagick xdotool sqlite3 indi-bin >/dev/null ||
    fail "apt-get install"
fi
echo "KStars $(dpkg-query -W -f '${Version}' kstars 2>/dev/null || echo '(not from a package)')"

export PATH="$bin_dir:$PATH"
work=$(mktemp -d)
# Its own home and XDG folders: never the user's KStars settings, profiles or INDI configs.
export HOME=$work/home XDG_CONFIG_HOME=$work/home/.config XDG_DATA_HOME=$work/home/.local/share
export XDG_CACHE_HOME=$work/home/.cache XDG_RUNTIME_DIR=$work/runtime
mkdir -p "$XDG_CONFIG_HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
chmod 700 "$XDG_RUNTIME_DIR"
unset SESSION_MANAGER DBUS_SESSION_BUS_ADDRESS WAYLAND_DISPLAY

kstars_pid='' server_pid='' unit_pid='' xvfb_pid='' bus_pid=''
stop_pid() { # stop_pid PID: SIGTERM, then SIGKILL should it linger
  local pid=$1
  [ -n "$pid" ] || return 0
  kill "$pid" 2>/dev/null || return 0
  for _ in $(seq 1 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  kill -KILL "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}
cleanup() {
  local status=$?
  stop_pid "$kstars_pid"
  stop_pid "$server_pid"
  stop_pid "$unit_pid"
  stop_pid "$xvfb_pid"
  stop_pid "$bus_pid"
  if [ $status -ne 0 ]; then
    echo "--- KStars output (last 30 lines)"
    tail -n 30 "$work/kstars.log" 2>/dev/null || true
    echo "--- indiserver log (last 20 lines)"
    tail -n 20 "$work/server.log" 2>/dev/null || true
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT
trap 'fail "line $LINENO: $BASH_COMMAND"' ERR

# Dialogs KStars opens on a fresh home whatever its settings say: each is
# dismissed with Escape, as a user would.
dismiss_dialogs() {
  local window name
  [ -n "${DISPLAY:-}" ] || return 0
  for window in $(xdotool search --onlyvisible --name 'Wizard|Tip of the Day|What.s New|Optical Trains' 2>/dev/null || true); do
    name=$(xdotool getwindowname "$window" 2>/dev/null) || continue
    echo "   dismissing \"$name\""
    xdotool windowfocus --sync "$window" key Escape 2>/dev/null || true
  done
}
# wait_for DESCRIPTION SECONDS COMMAND...: runs the command until it succeeds.
wait_for() {
  local what=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null 2>&1; do
    [ $SECONDS -lt $deadline ] || fail "waited ${seconds} s for: $what"
    kstars_alive || fail "KStars ended while waiting for: $what ($(kstars_end))"
    dismiss_dialogs
    sleep 0.5
  done
}

port_is_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

step "the simulated unit on a pty"
focuser-sim --link "$work/unit" --position 12.345 >"$work/unit.out" 2>&1 &
unit_pid=$!
for _ in $(seq 1 100); do
  [ -e "$work/unit" ] && break
  sleep 0.1
done
[ -e "$work/unit" ] || fail "the simulated unit's line did not appear"

step "indiserver with indi_zelmarfocus and indi_simulator_ccd"
for _ in 1 2 3 4 5 6 7 8 9 10; do
  port=$((20000 + RANDOM % 40000))
  port_is_taken "$port" && continue
  indiserver -p "$port" -u "$work/indiserver.socket" -r 0 indi_zelmarfocus indi_simulator_ccd >>"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    kill -0 "$server_pid" 2>/dev/null || break
    port_is_taken "$port" && break 2
    sleep 0.1
  done
  stop_pid "$server_pid"
  server_pid=
done
[ -n "$server_pid" ] || fail "indiserver did not start"
getprop() { indi_getprop -h 127.0.0.1 -p "$port" -t 3 -1 "$1" 2>/dev/null; }
setprop() { indi_setprop -h 127.0.0.1 -p "$port" -t 3 "$@" >/dev/null; }
kstars_alive() { [ -z "$kstars_pid" ] || kill -0 "$kstars_pid" 2>/dev/null; }
kstars_end() {
  local status=0
  wait "$kstars_pid" 2>/dev/null || status=$?
  kstars_pid=
  if [ "${ZELMAR_KSTARS_GDB:-0}" = 1 ]; then
    echo "gdb's exit status $status; KStars' end and backtrace below"
  elif [ $status -gt 128 ]; then
    echo "exit status $status: signal $((status - 128)) ($(kill -l $((status - 128)) 2>/dev/null))"
  else
    echo "exit status $status"
  fi
}
wait_for "the driver's port property" 30 getprop "$device.DEVICE_PORT.PORT"

step "a virtual X display and a D-Bus session of their own"
# Xvfb picks a free display itself and writes its number once it listens.
Xvfb -displayfd 5 -screen 0 1600x1000x24 -nolisten tcp 5>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_written() { grep -q '^[0-9]' "$work/display"; }
wait_for "Xvfb" 60 display_written
DISPLAY=:$(head -n 1 "$work/display")
export DISPLAY
dbus-daemon --session --fork --nopidfile --print-address=6 --print-pid=7 6>"$work/bus.address" 7>"$work/bus.pid" ||
  fail "dbus-daemon did not start"
bus_pid=$(cat "$work/bus.pid")
DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$work/bus.address")
export DBUS_SESSION_BUS_ADDRESS

# KStars' settings: no startup wizard, no tip of the day, and the driver's own
# entry beside Debian's driver list so that profiles can name it.
mkdir -p "$work/indi-drivers"
ln -s /usr/share/indi/*.xml "$work/indi-drivers/"
driver_xml=$bin_dir/../src/indi/indi_zelmarfocus.xml
[ -e "$work/indi-drivers/indi_zelmarfocus.xml" ] || ln -s "$driver_xml" "$work/indi-drivers/"
cat >"$XDG_CONFIG_HOME/kstarsrc" <<EOF
[General]
RunStartupWizard=false

[TipOfDay]
RunOnStart=false

[INDI]
indiDriversDir=$work/indi-drivers
showINDIMessages=false
EOF
# No wallet: Ekos would ask to create one.
printf '[Wallet]\nEnabled=false\nFirst Use=false\n' >"$XDG_CONFIG_HOME/kwalletrc"

dbus_call() { # dbus_call OBJECT METHOD ARGS...
  local object=$1 method=$2
  shift 2
  gdbus call --session --timeout 30 --dest org.kde.kstars --object-path "$object" --method "$method" -- "$@"
}
indi_call() {
  local method=$1
  shift
  dbus_call /KStars/INDI "org.kde.kstars.INDI.$method" "$@"
}
# trigger ACTION: a menu action of KStars' main window, without waiting for
# it, since some open dialogs that only return when closed.
trigger() {
  dbus-send --session --type=method_call --dest=org.kde.kstars "/kstars/MainWindow_1/actions/$1" \
    org.qtproject.Qt.QAction.trigger || fail "cannot trigger $1"
}
shot() { # shot NAME: the whole screen as NAME.png
  import -window root "$shots/$1.png" || fail "no screenshot $1"
  echo "   screenshot $shots/$1.png"
}
still_running() { # still_running AFTER: KStars lives and answers on D-Bus
  kstars_alive || fail "KStars ended after $1: $(kstars_end)"
  indi_call getDevices >/dev/null || fail "KStars does not answer on D-Bus after $1"
  ok "KStars still running after $1"
}

export KDE_DEBUG=1 QT_QPA_PLATFORM=xcb
start_kstars() {
  if [ "${ZELMAR_KSTARS_GDB:-0}" = 1 ]; then
    gdb -q -batch -ex 'handle SIGPIPE SIG32 SIG33 SIG34 nostop noprint' -ex run -ex 'bt 25' \
      --args kstars >>"$work/kstars.log" 2>&1 &
  else
    kstars >>"$work/kstars.log" 2>&1 &
  fi
  kstars_pid=$!
  wait_for "KStars on D-Bus" 300 indi_call getDevices
  wait_for "KStars' main window" 120 xdotool search --onlyvisible --name '^KStars$'
  local settle_until=$((SECONDS + 5)) # the startup dialogs come a moment after the main window
  while [ $SECONDS -lt $settle_until ]; do
    dismiss_dialogs
    sleep 0.5
  done
}

step "KStars, a first time to make its user database"
start_kstars
trigger quit
quit_until=$((SECONDS + 120))
while kill -0 "$kstars_pid" 2>/dev/null; do
  [ $SECONDS -lt $quit_until ] || fail "KStars did not quit within 120 s"
  sleep 0.5
done
wait "$kstars_pid" 2>/dev/null || fail "KStars did not quit cleanly: $(kstars_end)"
kstars_pid=
# The Ekos profile, while KStars is stopped (it reads its profiles once):
# remote, on this server, with the CCD simulator and ZelmarFocus as the focuser.
sqlite3 "$XDG_DATA_HOME/kstars/userdb.sqlite" <<SQL || fail "cannot add the Ekos profile"
INSERT INTO profile (name, host, port, autoconnect, portselector) VALUES ('ZelmarFocus', '127.0.0.1', $port, 1, 0);
INSERT INTO driver (label, role, profile) SELECT 'CCD Simulator', 'CCD', id FROM profile WHERE name = 'ZelmarFocus';
INSERT INTO driver (label, role, profile) SELECT 'ZelmarFocus', 'Focuser', id FROM profile WHERE name = 'ZelmarFocus';
SQL

step "KStars"
start_kstars
ok "KStars started"

step "connect KStars to the indiserver (/KStars/INDI connect)"
[ "$(indi_call connect 127.0.0.1 "$port")" = "(true,)" ] || fail "connect refused"
has_device() { indi_call getDevices | grep -q "'$1'"; }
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

step "Ekos on a profile with ZelmarFocus as the focuser and the CCD simulator"
# The D-Bus connection steps aside for Ekos' own, as a user's would.
indi_call disconnect 127.0.0.1 "$port" >/dev/null || true
no_device() { ! has_device "$device"; }
wait_for "KStars off the server" 30 no_device
trigger ekos
ekos_call() { # ekos_call OBJECT METHOD ARGS...
  local object=$1 method=$2
  shift 2
  dbus_call "/KStars/Ekos$object" "$method" "$@"
}
ekos_property() { # ekos_property OBJECT INTERFACE NAME
  dbus_call "/KStars/Ekos$1" org.freedesktop.DBus.Properties.Get "$2" "$3" | tr -dc '0-9a-zA-Z_-'
}
wait_for "Ekos on D-Bus" 60 ekos_call "" org.kde.kstars.Ekos.getProfiles
settle_until=$((SECONDS + 3))
while [ $SECONDS -lt $settle_until ]; do
  dismiss_dialogs
  sleep 0.5
done
[ "$(ekos_call "" org.kde.kstars.Ekos.setProfile ZelmarFocus)" = "(true,)" ] ||
  fail "Ekos has no profile ZelmarFocus: $(ekos_call "" org.kde.kstars.Ekos.getProfiles); in its database: $(sqlite3 "$XDG_DATA_HOME/kstars/userdb.sqlite" "SELECT name FROM profile" | tr "\n" " ")"
ekos_call "" org.kde.kstars.Ekos.start >/dev/null
# Ekos::CommunicationStatus: 2 is Success.
ekos_connected() { [ "$(ekos_property "" org.kde.kstars.Ekos indiStatus)" = 2 ]; }
wait_for "Ekos connected to the server" 120 ekos_connected
wait_for "the device in Ekos" 60 has_device "$device"
wait_for "the device connected in Ekos" 60 state_is CONNECTION Ok
wait_for "the reading live in Ekos" 60 live_reading
still_running "Ekos connecting the devices"
wait_for "Ekos' Focus module" 120 ekos_call /Focus org.freedesktop.DBus.Introspectable.Introspect
still_running "Ekos' Focus module"

step "Ekos' Focus module: the moves are refused and Auto Focus stops with an error"
focus_property() { ekos_property /Focus org.kde.kstars.Ekos.Focus "$1"; }
focus_log() { dbus_call /KStars/Ekos/Focus org.freedesktop.DBus.Properties.Get org.kde.kstars.Ekos.Focus logText; }
[ "$(dbus_call /KStars/Ekos/Focus org.freedesktop.DBus.Properties.Get org.kde.kstars.Ekos.Focus focuser)" = "(<'$device'>,)" ] ||
  fail "Ekos' Focus module has no ZelmarFocus"
reading_before=$(getprop "$device.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION")
# Ekos::FocusState: 2 failed, 3 aborted; 0 idle, 1 complete; 4 and up: at work.
focus_stopped() { case "$(focus_property status)" in 2 | 3) return 0 ;; *) return 1 ;; esac }
dbus_call /KStars/Ekos/Focus org.kde.kstars.Ekos.Focus.start >/dev/null 2>&1 || true
busy_or_stopped() { [ "$(focus_property status)" != 0 ]; }
wait_for "Auto Focus under way" 60 busy_or_stopped
stop_until=$((SECONDS + 300))
while ! focus_stopped && [ $SECONDS -lt $stop_until ]; do
  kstars_alive || fail "KStars ended during Auto Focus: $(kstars_end)"
  dismiss_dialogs
  sleep 1
done
# The Ekos window alone on its Focus tab, whatever the outcome: places as
# Ekos 3.6.2 lays them out at this size.
for window in $(xdotool search --onlyvisible --name 'INDI Control Panel' || true); do xdotool windowunmap "$window"; done
ekos_window=$(xdotool search --onlyvisible --name '^Ekos' | head -n 1)
xdotool windowsize "$ekos_window" 1400 900 mousemove --window "$ekos_window" 345 32 click 1 || true
settle_until=$((SECONDS + 2))
while [ $SECONDS -lt $settle_until ]; do sleep 0.5; done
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
[ "$(getprop "$device.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION")" = "$reading_before" ] ||
  fail "the steps changed from $reading_before without the focuser turning"
ok "the steps stayed $reading_before"
echo "kstars: $passed passed, 0 failed"
