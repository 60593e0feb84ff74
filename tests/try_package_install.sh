#!/usr/bin/env bash
# Installs the package on this machine as a user would (apt install ./...deb),
# starts the program the way the menu does (the Exec line of its installed
# entry) on a virtual X display, takes a screenshot, then removes the package
# and checks that nothing of it is left. Changes the system: run it as root, by
# hand or with -DZELMAR_TEST_SYSTEM_INSTALL=ON, on a machine without
# zelmarfocus installed.
#   tests/try_package_install.sh BUILD_DIR VERSION APP_ID [SCREENSHOT.png]
set -euo pipefail
build_dir=$(cd "$1" && pwd)
version=$2
app_id=$3
shot=${4:-$build_dir/package-menu-start.png}
[ "$(id -u)" -eq 0 ] || { echo "try_package_install: needs root"; exit 1; }
if dpkg-query -W -f='${Status}' zelmarfocus 2>/dev/null | grep -q 'install ok installed'; then
  echo "try_package_install: zelmarfocus is installed already; remove it first"
  exit 1
fi
work=$(mktemp -d)
pid=
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
  # Whatever a failed run left, installed package or kept record, goes.
  if dpkg-query -W zelmarfocus >/dev/null 2>&1; then
    DEBIAN_FRONTEND=noninteractive apt-get purge -y -qq zelmarfocus >/dev/null 2>&1 || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT
passed=0
fail() { echo "FAIL: $*"; echo "package install: $passed passed, 1 failed"; exit 1; }

(cd "$build_dir" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
deb=$work/zelmarfocus_${version}_$(dpkg --print-architecture).deb
# apt reads the file as its own unprivileged user.
chmod 755 "$work"; chmod 644 "$deb"
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "$deb" >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt install"; }
dpkg -L zelmarfocus >"$work/files"
passed=$((passed + 1))

entry=/usr/share/applications/$app_id.desktop
[ -f "$entry" ] || fail "no menu entry $entry"
exec_line=$(sed -n 's/^Exec=//p' "$entry")
config=$work/config
mkdir -p "$config"
# As the menu starts it: the command of the Exec line, found on the PATH.
env -u QT_QPA_PLATFORM XDG_CONFIG_HOME="$config" xvfb-run -a -s "-screen 0 640x600x24" \
  bash -c "$exec_line & app=\$!; for i in \$(seq 100); do
             xdotool search --name '^Zelmar Digital Focus Readout\$' >/dev/null 2>&1 && break; sleep 0.2; done
           sleep 1; import -window root '$shot'; kill \$app; wait \$app" >"$work/run.log" 2>&1 ||
  { cat "$work/run.log"; fail "the menu entry's command did not start the window"; }
[ -s "$shot" ] || fail "no screenshot"
echo "screenshot: $shot"
passed=$((passed + 1))

DEBIAN_FRONTEND=noninteractive apt-get remove -y -qq zelmarfocus >"$work/apt.log" 2>&1 || { cat "$work/apt.log"; fail "apt remove"; }
left=$(while read -r f; do if [ -e "$f" ] && [ ! -d "$f" ]; then echo "$f"; fi; done <"$work/files")
[ -z "$left" ] || fail "left behind: $left"
# Folders the package made are gone too, unless another package shares them.
for d in /usr/lib/zelmarfocus /usr/share/doc/zelmarfocus; do [ ! -e "$d" ] || fail "left behind: $d"; done
status=$(dpkg-query -W -f='${Status}' zelmarfocus 2>/dev/null || true)
# Without maintainer scripts and conffiles dpkg forgets the package on remove ("rc" would be a record kept).
case $status in "" | *not-installed) ;; *) fail "dpkg keeps a record: $status" ;; esac
passed=$((passed + 1))
echo "package install: $passed passed, 0 failed"
