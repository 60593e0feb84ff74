#!/usr/bin/env bash
# The INDI driver's CPU while it polls the simulated unit at 200 ms, under a
# real indiserver: utime + stime of the driver's process from /proc over
# SECONDS seconds (60 by default), and the queries the unit saw meanwhile.
#   bench/bench_indi_cpu.sh BIN_DIR [SECONDS]
source "$(dirname "$0")/../tests/indi/indi_support.sh"
seconds=${2:-60}

start_unit --position 12.345 --step 0.001 --times
start_server indi_zelmarfocus
connect_driver
setprop "$device.POLLING_PERIOD.PERIOD_MS=200"
wait_for "the poll period" 10 prop_is "$device.POLLING_PERIOD.PERIOD_MS" 200
driver_pid=$(pgrep -P "$server_pid" -f indi_zelmarfocus)
ticks() { awk '{ print $14 + $15 }' "/proc/$driver_pid/stat"; }
hz=$(getconf CLK_TCK)
queries() { grep -c '^query' "$work/unit.out" || true; }

q0=$(queries)
t0=$(ticks)
start=$(date +%s.%N)
sleep "$seconds"
t1=$(ticks)
end=$(date +%s.%N)
q1=$(queries)
awk -v t="$((t1 - t0))" -v hz="$hz" -v s0="$start" -v s1="$end" -v q="$((q1 - q0))" 'BEGIN {
  wall = s1 - s0; cpu = t / hz
  printf "driver CPU over %.1f s: %.2f s = %.2f %% of one core; %d queries (%.2f ms CPU per reading)\n",
         wall, cpu, 100 * cpu / wall, q, q ? 1000 * cpu / q : 0 }'
echo "driver peak memory: $(awk '/VmHWM/ { print $2, $3 }' "/proc/$driver_pid/status")"
