#!/usr/bin/env bash
# The readout page's cost to the bridge: the bridge's CPU with no page open,
# then with 20 pages (Server-Sent Event streams) watching a reading that
# changes at every poll of the driver (1 s), over SECONDS each (60 by default);
# and how long a reading takes from indiserver to the pages.
#   bench/bench_readout_page.sh BIN_DIR [SECONDS]
source "$(dirname "$0")/../tests/alpaca/alpaca_support.sh"
seconds=${2:-60}

start_unit --position 12.345 --step 0.001
start_server indi_zelmarfocus
connect_driver
setprop "$device.POLLING_PERIOD.PERIOD_MS=1000"
start_bridge
bridge_on_server
wait_for "a reading on the page's stream" 20 \
  bash -c "curl -sN --max-time 2 http://127.0.0.1:$http_port/readout/events | grep -q '\"live\":true'"

source "$(dirname "$0")/bridge_cpu.sh"
cpu_over "with no page" sleep "$seconds"
cpu_over "with 20 pages watching" python3 "$(dirname "$0")/bench_readout_streams.py" "$http_port" "$port" 20 "$seconds"
echo "load average: $(cut -d' ' -f1-3 /proc/loadavg)"
