#!/usr/bin/env bash
# A bounded abuse run against the bridge (no indiserver behind it: the HTTP
# side alone): bad requests of every kind, 1000 requests a second for 10 s;
# no crash, memory flat, one log line per kind of bad request.
#   check_abuse.sh BIN_DIR
source "$(dirname "$0")/alpaca_support.sh"

# Nothing listens on this port: the bridge keeps trying, and serves meanwhile.
port=$((20000 + RANDOM % 40000))
start_bridge
python3 "$(dirname "$0")/abuse.py" "$http_port" "$bridge_pid" || fail "abuse run"
kill -0 "$bridge_pid" || fail "the bridge died"
for kind in "body too large" "too many header lines" "unknown device or member" "bad ClientID or ClientTransactionID"; do
  count=$(grep -c "($kind)" "$work/bridge.log" || true)
  [ "$count" -eq 1 ] || fail "'$kind' logged $count times"
done
# What the HTTP library refuses itself (a URI too long, headers past its
# memory) is told once per kind as well: no line twice, and few in all.
repeated=$(sort "$work/bridge.log" | uniq -d)
[ -z "$repeated" ] || fail "logged more than once: $repeated"
lines=$(wc -l <"$work/bridge.log")
[ "$lines" -le 40 ] || fail "$lines log lines for a bounded abuse run"
stop_bridge
echo "PASS"
