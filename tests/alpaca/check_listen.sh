#!/usr/bin/env bash
# Where the bridge listens: every address of IPv4 and IPv6 by default;
# with --listen only there (given more than once, each of them); a listen
# address that is none is refused on the command line.
#   check_listen.sh BIN_DIR
source "$(dirname "$0")/alpaca_support.sh"

# No indiserver: the HTTP side alone.
port=$((20000 + RANDOM % 40000))
answers_on() { # HOST: the management API answers there
  curl -sg --max-time 10 "http://$1:$http_port/management/apiversions" | grep -q '"Value":\[1\]'
}
refused_on() { # HOST: nothing listens there (connection refused at once)
  local status=0
  curl -sg --max-time 10 -o /dev/null "http://$1:$http_port/management/apiversions" || status=$?
  [ "$status" -eq 7 ]
}

start_bridge
answers_on 127.0.0.1 || fail "default: no answer on 127.0.0.1"
answers_on '[::1]' || fail "default: no answer on ::1"
stop_bridge

start_bridge --listen 127.0.0.1
answers_on 127.0.0.1 || fail "--listen 127.0.0.1: no answer there"
refused_on '[::1]' || fail "--listen 127.0.0.1: something answers on ::1"
stop_bridge

# start_bridge knows a bridge by 127.0.0.1: this one is found on ::1.
start_bridge_v6() {
  http_port=$((20000 + RANDOM % 40000))
  discovery_port=$((20000 + RANDOM % 40000))
  zelmarfocus-alpaca --indi "127.0.0.1:$port" --port "$http_port" --discovery-port "$discovery_port" "$@" \
    >>"$work/bridge.log" 2>&1 &
  bridge_pid=$!
  wait_for "the bridge on ::1" 20 answers_on '[::1]'
}
start_bridge_v6 --listen ::1
answers_on '[::1]' || fail "--listen ::1: no answer there"
refused_on 127.0.0.1 || fail "--listen ::1: something answers on 127.0.0.1"
stop_bridge

start_bridge_v6 --listen ::1 --listen 127.0.0.1
answers_on '[::1]' || fail "two --listen: no answer on ::1"
answers_on 127.0.0.1 || fail "two --listen: no answer on 127.0.0.1"
stop_bridge

for bad in localhost 127.0.0.256 "fe80::1%lo" ""; do
  status=0
  zelmarfocus-alpaca --listen "$bad" --port "$http_port" >"$work/bad.log" 2>&1 || status=$?
  [ "$status" -eq 2 ] || fail "--listen '$bad' ended with $status"
  grep -q -- "--listen takes an IPv4 or IPv6 address" "$work/bad.log" || fail "--listen '$bad': $(cat "$work/bad.log")"
done
echo "PASS"
