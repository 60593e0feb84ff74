#!/usr/bin/env bash
# ASCOM's own Python client library, alpyca, against the bridge on a real
# indiserver with the driver and the simulated unit (alpyca_walk.py: every
# member, Connect/Connecting/Disconnect, DeviceState, the management API).
#   tests/alpaca/try_alpyca.sh BIN_DIR [ALPYCA_DIR]
# ALPYCA_DIR is a source folder of github.com/ASCOMInitiative/alpyca; without
# one it is cloned into BIN_DIR/../alpyca. Installs Debian's python3-requests
# with apt-get when it is missing (root then). Not a ctest: it needs the network
# the first time.
source "$(dirname "$0")/alpaca_support.sh"
alpyca=${2:-$bin_dir/../alpyca}
if [ ! -f "$alpyca/alpaca/focuser.py" ]; then
  git clone --depth 1 https://github.com/ASCOMInitiative/alpyca "$alpyca" || fail "cannot clone alpyca"
fi
alpyca=$(cd "$alpyca" && pwd)
# Debian's modules are in Debian's interpreter; a python3 earlier on PATH may be another.
if ! /usr/bin/python3 -c 'import requests' 2>/dev/null; then
  [ "$(id -u)" -eq 0 ] || fail "python3-requests is missing; run as root to install it"
  DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends python3-requests >/dev/null ||
    fail "cannot install python3-requests"
fi

start_unit --position 12.345 --step 0.001
start_server indi_zelmarfocus
connect_driver
# Move and Halt as a driver that only reads answers them.
setprop "$device.GUIDED_MOVES.INDI_DISABLED=On"
start_bridge
bridge_on_server
/usr/bin/python3 "$(dirname "$0")/alpyca_walk.py" "$alpyca" "$http_port" || fail "alpyca"
stop_bridge
echo "PASS"
