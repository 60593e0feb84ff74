# Shared steps of the INDI driver's tests, sourced by each check_*.sh:
# a private indiserver on a free port, the simulated unit on a pty, and
# indi_getprop/indi_setprop as the client. Everything started is stopped on exit.
# Arguments of the sourcing script: BIN_DIR (the driver and focuser-sim).
set -euo pipefail

bin_dir=$(cd "$1" && pwd)
export PATH="$bin_dir:$PATH"
work=$(mktemp -d)
# INDI keeps each device's configuration under $HOME/.indi: a fresh one per run.
export HOME="$work/home"
mkdir -p "$HOME"
server_pid=
unit_pid=
run_as=() # what starts the unit and the server as another user
messages_pid=
port=
device=ZelmarFocus

cleanup() {
  local status=$?
  [ -n "$messages_pid" ] && kill "$messages_pid" 2>/dev/null || true
  [ -n "$unit_pid" ] && kill "$unit_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  [ -n "$server_pid" ] && wait "$server_pid" 2>/dev/null || true
  # indiserver passes the drivers' own error output on: a sanitizer's finding
  # in the driver fails the test even where the driver lived on.
  if [ $status -eq 0 ] && grep -q 'Sanitizer\|runtime error:' "$work/server.log" 2>/dev/null; then
    echo "FAIL: a sanitizer reported in the driver"
    status=1
  fi
  if [ $status -ne 0 ] && [ -f "$work/server.log" ]; then
    echo "--- indiserver log"
    tail -n 40 "$work/server.log"
  fi
  rm -rf "$work"
  exit $status
}
trap cleanup EXIT

fail() {
  echo "FAIL: $*" >&2
  exit 1
}

# The unit and the server run as nobody from here on when the test runs as
# root, as users run them: root passes the claim that holds a line for one
# program, so a test run by root would not see that claim outlive its owner.
as_normal_user() {
  [ "$(id -u)" -eq 0 ] || return 0
  chown 65534:65534 "$work" "$HOME"
  chmod 755 "$work"
  run_as=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  # A checkout under a private folder (root's home) is out of that user's
  # reach: the driver and the unit then run from copies it can reach.
  if ! "${run_as[@]}" test -x "$bin_dir/indi_zelmarfocus"; then
    if [ "$(head -c 2 "$bin_dir/indi_zelmarfocus")" = '#!' ]; then
      # A wrapper (the emulated arm64 driver) leads on into the same folders:
      # a copy of it reaches nothing more. The normal user's case is the
      # native driver's tests.
      echo "note: $bin_dir is out of reach of uid 65534: the unit and the server run as $(id -un)"
      run_as=()
      return 0
    fi
    mkdir -p "$work/bin"
    cp "$bin_dir/indi_zelmarfocus" "$bin_dir/focuser-sim" "$work/bin/"
    chmod 755 "$work/bin"
    export PATH="$work/bin:$PATH"
  fi
}

port_is_taken() { (exec 3<>"/dev/tcp/127.0.0.1/$1") 2>/dev/null; }

# listens PID PORT: the process started lives and takes connections on the
# port within 10 s (another run may have taken the port first).
listens() {
  local waited
  for waited in $(seq 1 100); do
    kill -0 "$1" 2>/dev/null || return 1
    port_is_taken "$2" && return 0
    sleep 0.1
  done
  return 1
}

stop_process() {
  kill "$1" 2>/dev/null || true
  wait "$1" 2>/dev/null || true
}

# Starts indiserver with the given drivers on a port no other run holds: a
# random free one, tried again should another run take it first.
start_server() {
  local attempt
  for attempt in 1 2 3 4 5 6 7 8 9 10; do
    port=$((20000 + RANDOM % 40000))
    port_is_taken "$port" && continue
    # The local socket too is one per run: two servers on one name refuse each other.
    "${run_as[@]}" indiserver -p "$port" -u "$work/indiserver.socket" -r 0 "$@" >>"$work/server.log" 2>&1 &
    server_pid=$!
    listens "$server_pid" "$port" && return 0
    stop_process "$server_pid"
    server_pid=
  done
  fail "indiserver did not start"
}

getprop() { indi_getprop -h 127.0.0.1 -p "$port" -t 3 -1 "$1" 2>/dev/null; }
setprop() { indi_setprop -h 127.0.0.1 -p "$port" -t 3 "$@" >/dev/null; }

# wait_for DESCRIPTION SECONDS COMMAND...: runs the command until it succeeds.
wait_for() {
  local what=$1 seconds=$2
  shift 2
  local deadline=$((SECONDS + seconds))
  until "$@" >/dev/null; do
    [ $SECONDS -lt $deadline ] || fail "waited ${seconds} s for: $what"
    sleep 0.2
  done
}

# prop_is NAME VALUE: the property's element or attribute reads VALUE.
prop_is() { [ "$(getprop "$1")" = "$2" ]; }
# prop_near NAME VALUE TOLERANCE: numbers compared as numbers, whatever the printing.
prop_near() {
  local got
  got=$(getprop "$1") || return 1
  awk -v a="$got" -v b="$2" -v t="$3" 'BEGIN { d = a - b; if (d < 0) d = -d; exit !(d <= t) }'
}

# start_unit ARGS...: the simulated unit behind the link $work/unit.
start_unit() {
  rm -f "$work/unit"
  "${run_as[@]}" focuser-sim --link "$work/unit" "$@" >"$work/unit.out" 2>&1 &
  unit_pid=$!
  wait_for "the simulated unit's line" 10 test -e "$work/unit"
}

# As an adapter pulled out: its stable name leads nowhere first, then its line
# closes. A link left on the closed pty would lead the driver's reopening to
# whatever program gets that pty number next (tests side by side do).
stop_unit() {
  ln -sfn "$work/unplugged-adapter" "$work/unit"
  kill "$unit_pid"
  wait "$unit_pid" 2>/dev/null || true
  unit_pid=
}

# connect_driver: the driver on the unit's line, connected.
connect_driver() {
  wait_for "the driver's port property" 20 getprop "$device.DEVICE_PORT.PORT"
  setprop "$device.DEVICE_PORT.PORT=$work/unit"
  setprop "$device.CONNECTION.CONNECT=On"
  wait_for "the connection" 20 prop_is "$device.CONNECTION._STATE" Ok
}

# Captures every message the server sends to a client that asked for all
# properties, until stop_messages; a raw INDI client on bash's own TCP.
start_messages() {
  exec 7<>"/dev/tcp/127.0.0.1/$port"
  printf '<getProperties version="1.7"/>\n' >&7
  cat <&7 >"$work/messages.xml" &
  messages_pid=$!
}
stop_messages() {
  kill "$messages_pid" 2>/dev/null || true
  wait "$messages_pid" 2>/dev/null || true
  exec 7>&-
}
count_messages() { grep -o "message=\"[^\"]*$1[^\"]*\"" "$work/messages.xml" | wc -l; }
has_message() { [ "$(count_messages "$1")" -ge 1 ]; }
