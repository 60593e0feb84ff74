#!/usr/bin/env bash
# The Alpaca bridge under a real indiserver with the driver and the simulated
# unit: 20 clients polling position at 10 Hz each on kept-alive connections
# for SECONDS (30 by default), latency percentiles; then the bridge's CPU over
# the same time with no client at all (idle), and while polled; then the same
# poll while a crowd of 50 slow-header clients and 1000 idle connections is
# held, and the bridge's peak memory after all.
#   bench/bench_alpaca.sh BIN_DIR [SECONDS]
source "$(dirname "$0")/../tests/alpaca/alpaca_support.sh"
seconds=${2:-30}

start_unit --position 12.345 --step 0.001
start_server indi_zelmarfocus
connect_driver
setprop "$device.POLLING_PERIOD.PERIOD_MS=200"
start_bridge
bridge_on_server
[ "$(alpaca put "$http_port" connected Connected=true)" = 0 ] || fail "PUT Connected=true"
wait_for "a position" 20 value_is_number position

source "$(dirname "$0")/bridge_cpu.sh"
cpu_over "idle (no client)" sleep "$seconds"
cpu_over "with 20 clients at 10 Hz" python3 "$(dirname "$0")/bench_alpaca_poll.py" "$http_port" 20 10 "$seconds"
echo "bridge peak memory without the crowd: $(awk '/VmHWM/ { print $2, $3 }' "/proc/$bridge_pid/status")"
# The pollers connect first and keep their connections; the crowd takes what
# is left of the bridge's 1024 connections and gathers before the poll counts.
python3 "$(dirname "$0")/bench_alpaca_poll.py" "$http_port" 20 10 "$((seconds + 8))" --after 8 >"$work/poll.txt" &
poll_pid=$!
sleep 1
python3 "$(dirname "$0")/bench_alpaca_crowd.py" "$http_port" 50 1000 "$((seconds + 8))" &
crowd_pid=$!
cpu_over "with 20 clients at 10 Hz and the crowd" wait "$poll_pid"
cat "$work/poll.txt"
wait "$crowd_pid"
echo "bridge peak memory with the crowd: $(awk '/VmHWM/ { print $2, $3 }' "/proc/$bridge_pid/status")"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
