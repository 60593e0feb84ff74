#!/usr/bin/env bash
# Debian's camera simulator in the same server, told that ZelmarFocus is its
# focuser, writes the reading in steps into its image's FITS header:
# FOCUSPOS = 1234500 for a reading of 12.345 at the default 100000 steps per unit.
#   check_fits_header.sh BIN_DIR [FILE_TO_KEEP_THE_HEADER_LINES]
source "$(dirname "$0")/indi_support.sh"
camera="CCD Simulator"
images="$work/images"
mkdir -p "$images"

start_unit --position 12.345
start_server indi_zelmarfocus indi_simulator_ccd
connect_driver
wait_for "the reading in steps" 20 prop_is "$device.ABS_FOCUS_POSITION.FOCUS_ABSOLUTE_POSITION" 1234500

wait_for "the camera" 20 getprop "$camera.CONNECTION.CONNECT"
setprop "$camera.CONNECTION.CONNECT=On"
wait_for "the camera's connection" 20 prop_is "$camera.CONNECTION._STATE" Ok
setprop "$camera.ACTIVE_DEVICES.ACTIVE_FOCUSER=$device"
wait_for "the camera's focuser" 10 prop_is "$camera.ACTIVE_DEVICES.ACTIVE_FOCUSER" "$device"
setprop "$camera.UPLOAD_MODE.UPLOAD_CLIENT=Off;UPLOAD_LOCAL=On;UPLOAD_BOTH=Off"
setprop "$camera.UPLOAD_SETTINGS.UPLOAD_DIR=$images;UPLOAD_PREFIX=zelmar_XXX"
wait_for "local upload" 10 prop_is "$camera.UPLOAD_MODE.UPLOAD_LOCAL" On
# The camera learns the focuser's position by snooping it, which it sets up
# when told its focuser: exposures are taken until one carries FOCUSPOS.
count_images() { find "$images" -name '*.fits' | wc -l; }
header_of() { head -c 28800 "$1" | fold -w 80 | sed '/^END *$/q'; }
image_with_focuspos() {
  local before
  before=$(count_images)
  setprop "$camera.CCD_EXPOSURE.CCD_EXPOSURE_VALUE=0.1"
  local deadline=$((SECONDS + 30))
  until [ "$(count_images)" -gt "$before" ]; do
    [ $SECONDS -lt $deadline ] || fail "no image saved in 30 s"
    sleep 0.2
  done
  image=$(ls -t "$images"/*.fits | head -n 1)
  # A FITS header is 80-character cards up to END.
  header=$(header_of "$image")
  grep -q '^FOCUSPOS=' <<<"$header"
}
wait_for "an image with FOCUSPOS" 90 image_with_focuspos
focuspos=$(grep '^FOCUSPOS=' <<<"$header")
value=$(sed 's/^FOCUSPOS= *\([^ /]*\).*/\1/' <<<"$focuspos")
[ "$value" = 1234500 ] || fail "FOCUSPOS is $value, not 1234500: $focuspos"
if [ $# -ge 2 ]; then grep -E '^(SIMPLE|BITPIX|NAXIS|INSTRUME|EXPTIME|DATE-OBS|FOCUSPOS)' <<<"$header" >"$2"; fi
echo "PASS: $focuspos"
