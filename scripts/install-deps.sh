#!/usr/bin/env bash
# Installs every Debian 12 package that the build, the program and the tests need.
# Safe to run again: apt-get is only called when something is missing.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev qt6-base-dev-tools qt6-serialport-dev qt6-qpa-plugins libgl-dev
  libqt6serialport6 libqt6widgets6 libqt6test6
  fonts-liberation fonts-dejavu-core
  clang-format
  dpkg-dev lintian desktop-file-utils appstream man-db file qt6-wayland weston
  clang libclang-rt-14-dev # the fuzz targets: libFuzzer and the sanitizers' run-time
  xvfb xauth xdotool
  locales
  libindi-dev indi-bin # the INDI driver, and the server and clients its tests run
  libmicrohttpd-dev # the Alpaca bridge's HTTP server, event-driven (its JSON and UDP come with Qt)
  python3 curl # the test clients of the INDI driver and the Alpaca bridge
  chromium chromium-driver python3-selenium # the bridge's readout page in a real browser
)

# The tests run once more in a comma locale, as many users have.
test_locale=de_DE.UTF-8

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
has_locale() { locale -a 2>/dev/null | grep -qix 'de_DE.utf-\?8'; }
[ ${#missing[@]} -eq 0 ] && has_locale && exit 0

sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  command -v sudo >/dev/null || { echo "Missing: ${missing[*]} $test_locale; run as root or install sudo." >&2; exit 1; }
  sudo_cmd=(sudo)
fi
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ! has_locale; then
  echo "Generating the locale $test_locale"
  "${sudo_cmd[@]}" localedef -i de_DE -c -f UTF-8 "$test_locale"
fi
