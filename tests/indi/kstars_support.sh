# Shared steps of the scripts that try the driver with KStars itself, sourced
# by each try_*.sh: Debian's kstars on a virtual X display with a D-Bus session
# and a home folder of its own, an indiserver on a free port, KStars' D-Bus
# interface, screenshots, and an Ekos profile. Everything started is stopped on
# exit.
# Arguments of the sourcing script: BIN_DIR [SHOTS_DIR].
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
kstars_script=$(basename "$0" .sh)

passed=0
fail() {
  echo "FAIL: $*"
  echo "$kstars_script: $passed passed, 1 failed"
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

# What the sourcing script starts besides these goes into helper_pids; each
# is stopped first.
kstars_pid='' server_pid='' unit_pid='' xvfb_pid='' bus_pid=''
helper_pids=()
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
  local status=$? pid
  for pid in "${helper_pids[@]}"; do stop_pid "$pid"; done
  stop_pid "$kstars_pid"
  stop_pid "$server_pid"
  stop_pid "$unit_pid"
  stop_pid "$xvfb_pid"
  stop_pid "$bus_pid"
  # indiserver passes the drivers' own error output on: a sanitizer's finding
  # in the driver fails the check even where the driver lived on.
  if [ $status -eq 0 ] && grep -q 'Sanitizer\|runtime error:' "$work/server.log" 2>/dev/null; then
    echo "FAIL: a sanitizer reported in the driver"
    grep -A 20 'Sanitizer\|runtime error:' "$work/server.log" | head -n 40 || true
    status=1
  fi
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
# pause SECONDS: lets KStars settle, dismissing its dialogs meanwhile.
pause() {
  local until=$((SECONDS + $1))
  while [ $SECONDS -lt $until ]; do
    dismiss_dialogs
    sleep 0.5
  done
}

port_is_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# wait_for_link PATH: the simulated unit's line appears at PATH.
wait_for_link() {
  for _ in $(seq 1 100); do
    [ -e "$1" ] && return 0
    sleep 0.1
  done
  fail "the simulated unit's line did not appear"
}

# launch_server DRIVER...: indiserver on $port; true once it listens, false
# (and stopped) when it did not.
launch_server() {
  indiserver -p "$port" -u "$work/indiserver.socket" -r 0 "$@" >>"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 1 100); do
    kill -0 "$server_pid" 2>/dev/null || break
    port_is_taken "$port" && return 0
    sleep 0.1
  done
  stop_pid "$server_pid"
  server_pid=
  return 1
}

# start_server DRIVER...: indiserver with the drivers on a free port, $port.
start_server() {
  for _ in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    port_is_taken "$port" && continue
    launch_server "$@" && return 0
  done
  fail "indiserver did not start"
}
# restart_server DRIVER...: the server stopped and started again on the same
# port, with drivers that start afresh (as after a reboot of the computer at
# the mount); clients such as an Ekos profile find it where it was.
restart_server() {
  stop_pid "$server_pid"
  server_pid=
  for _ in $(seq 1 20); do
    launch_server "$@" && return 0
    sleep 1
  done
  fail "indiserver did not start again on port $port"
}
getprop() { indi_getprop -h 127.0.0.1 -p "$port" -t 3 -1 "$1" 2>/dev/null; }
setprop() { indi_setprop -h 127.0.0.1 -p "$port" -t 3 "$@" >/dev/null; }

# start_display_and_bus: Xvfb and a D-Bus session of their own, and KStars'
# settings: no startup wizard, no tip of the day, the driver's own entry beside
# Debian's driver list so that profiles can name it. Extra settings for
# kstarsrc come on standard input.
start_display_and_bus() {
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

  mkdir -p "$work/indi-drivers"
  ln -s /usr/share/indi/*.xml "$work/indi-drivers/"
  local driver_xml=$bin_dir/../src/indi/indi_zelmarfocus.xml
  [ -e "$work/indi-drivers/indi_zelmarfocus.xml" ] || ln -s "$driver_xml" "$work/indi-drivers/"
  {
    cat <<EOF
[General]
RunStartupWizard=false

[TipOfDay]
RunOnStart=false

[INDI]
indiDriversDir=$work/indi-drivers
showINDIMessages=false
EOF
    cat
  } >"$XDG_CONFIG_HOME/kstarsrc"
  # No wallet: Ekos would ask to create one.
  printf '[Wallet]\nEnabled=false\nFirst Use=false\n' >"$XDG_CONFIG_HOME/kwalletrc"
}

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
  pause 5 # the startup dialogs come a moment after the main window
}

# first_kstars_run: KStars started once and quit, so that its user database
# exists for the profiles.
first_kstars_run() {
  step "KStars, a first time to make its user database"
  start_kstars
  trigger quit
  local quit_until=$((SECONDS + 120))
  while kill -0 "$kstars_pid" 2>/dev/null; do
    [ $SECONDS -lt $quit_until ] || fail "KStars did not quit within 120 s"
    sleep 0.5
  done
  wait "$kstars_pid" 2>/dev/null || fail "KStars did not quit cleanly: $(kstars_end)"
  kstars_pid=
}

# add_profile NAME LABEL:ROLE...: an Ekos profile, remote, on this server, with
# the drivers of these labels in these roles; while KStars is stopped (it
# reads its profiles once).
add_profile() {
  local name=$1 driver
  shift
  {
    echo "INSERT INTO profile (name, host, port, autoconnect, portselector) VALUES ('$name', '127.0.0.1', $port, 1, 0);"
    for driver in "$@"; do
      echo "INSERT INTO driver (label, role, profile) SELECT '${driver%%:*}', '${driver#*:}', id FROM profile WHERE name = '$name';"
    done
  } | sqlite3 "$XDG_DATA_HOME/kstars/userdb.sqlite" || fail "cannot add the Ekos profile"
}

ekos_call() { # ekos_call OBJECT METHOD ARGS...
  local object=$1 method=$2
  shift 2
  dbus_call "/KStars/Ekos$object" "$method" "$@"
}
ekos_property() { # ekos_property OBJECT INTERFACE NAME
  dbus_call "/KStars/Ekos$1" org.freedesktop.DBus.Properties.Get "$2" "$3" | tr -dc '0-9a-zA-Z_-'
}
has_device() { indi_call getDevices | grep -q "'$1'"; }

# start_ekos PROFILE: Ekos opened and started on the profile, connected to the server.
start_ekos() {
  trigger ekos
  wait_for "Ekos on D-Bus" 60 ekos_call "" org.kde.kstars.Ekos.getProfiles
  pause 3
  [ "$(ekos_call "" org.kde.kstars.Ekos.setProfile "$1")" = "(true,)" ] ||
    fail "Ekos has no profile $1: $(ekos_call "" org.kde.kstars.Ekos.getProfiles); in its database: $(sqlite3 "$XDG_DATA_HOME/kstars/userdb.sqlite" "SELECT name FROM profile" | tr "\n" " ")"
  ekos_call "" org.kde.kstars.Ekos.start >/dev/null
  # Ekos::CommunicationStatus: 2 is Success.
  ekos_connected() { [ "$(ekos_property "" org.kde.kstars.Ekos indiStatus)" = 2 ]; }
  wait_for "Ekos connected to the server" 120 ekos_connected
}

# The Focus module over D-Bus.
focus_property() { ekos_property /Focus org.kde.kstars.Ekos.Focus "$1"; }
focus_log() { dbus_call /KStars/Ekos/Focus org.freedesktop.DBus.Properties.Get org.kde.kstars.Ekos.Focus logText; }
# Ekos::FocusState: 2 failed, 3 aborted; 0 idle, 1 complete; 4 and up: at work.
focus_stopped() { case "$(focus_property status)" in 2 | 3) return 0 ;; *) return 1 ;; esac }
# show_focus_tab: the Ekos window alone on its Focus tab, places as Ekos 3.6.2
# lays them out at this size.
show_focus_tab() {
  local window ekos_window
  for window in $(xdotool search --onlyvisible --name 'INDI Control Panel' || true); do xdotool windowunmap "$window"; done
  ekos_window=$(xdotool search --onlyvisible --name '^Ekos' | head -n 1)
  xdotool windowsize "$ekos_window" 1400 900 mousemove --window "$ekos_window" 345 32 click 1 || true
  pause 2
}
