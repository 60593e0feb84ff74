#!/usr/bin/env bash
# cpack -G DEB builds zelmarfocus_<version>_<arch>.deb from the build folder:
# its control data names what the program needs (computed from the binaries),
# it holds the program and its files under /usr and nothing else, and lintian
# finds no error in it.
#   check_package.sh BUILD_DIR VERSION [ARCHITECTURE [LEFT_OUT...]]
# ARCHITECTURE is this machine's by default (or when given as ""); LEFT_OUT
# names the programs a configure option left out on purpose
# (indi_zelmarfocus, zelmarfocus-alpaca): every other program is expected,
# built or not.
set -euo pipefail
build_dir=$1
version=$2
arch=${3:-}
[ -n "$arch" ] || arch=$(dpkg --print-architecture)
left_out=" ${*:4} "
carries() { [[ "$left_out" != *" $1 "* ]]; }
out=$(mktemp -d)
trap 'rm -rf "$out"' EXIT
passed=0
fail() { echo "FAIL: $*"; echo "debian package: $passed passed, 1 failed"; exit 1; }

(cd "$build_dir" && cpack -G DEB -B "$out" >"$out/cpack.log" 2>&1) || { cat "$out/cpack.log"; fail "cpack"; }
deb=$out/zelmarfocus_${version}_${arch}.deb
[ -f "$deb" ] || { ls "$out"; fail "no $deb"; }
passed=$((passed + 1))

info=$(dpkg-deb -I "$deb")
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zelmarfocus ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ "$(field Section)" = science ] || fail "Section: $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
depends=$(field Depends)
# Computed from the binaries: Qt's widgets, serial port and GUI (which brings X), the C++ runtime.
depends_names=$(tr ',' '\n' <<<"$depends" | awk '{print $1}')
for needed in libc6 libstdc++6 libqt6core6 libqt6gui6 libqt6widgets6 libqt6serialport6; do
  grep -qxF "$needed" <<<"$depends_names" || fail "Depends lacks $needed: $depends"
done
! grep -q -- '-dev' <<<"$depends" || fail "Depends names a development package: $depends"
grep -q qt6-wayland <<<"$(field Recommends)" || fail "Recommends lacks qt6-wayland"
grep -q '^ Description: display of a telescope focuser' <<<"$info" || fail "Description"
passed=$((passed + 1))

contents=$(dpkg-deb -c "$deb")
files=$(awk '{print $6}' <<<"$contents" | grep -v '/$' | sort)
expected=$(sort <<EOF2
./usr/bin/focuser-sim
./usr/bin/zelmarfocus
./usr/lib/zelmarfocus/libnitevision.so
./usr/share/applications/io.github.zelmarfocus.ZelmarFocus.desktop
./usr/share/doc/zelmarfocus/changelog.gz
./usr/share/doc/zelmarfocus/copyright
./usr/share/icons/hicolor/128x128/apps/zelmarfocus.png
./usr/share/icons/hicolor/16x16/apps/zelmarfocus.png
./usr/share/icons/hicolor/256x256/apps/zelmarfocus.png
./usr/share/icons/hicolor/32x32/apps/zelmarfocus.png
./usr/share/icons/hicolor/48x48/apps/zelmarfocus.png
./usr/share/icons/hicolor/64x64/apps/zelmarfocus.png
./usr/share/icons/hicolor/scalable/apps/zelmarfocus.svg
./usr/share/man/man1/focuser-sim.1.gz
./usr/share/man/man1/zelmarfocus.1.gz
./usr/share/metainfo/io.github.zelmarfocus.ZelmarFocus.metainfo.xml
EOF2
)
# The INDI driver comes along unless left out on purpose.
if carries indi_zelmarfocus; then
  expected=$(sort <<EOF2
$expected
./usr/bin/indi_zelmarfocus
./usr/share/indi/indi_zelmarfocus.xml
./usr/share/man/man1/indi_zelmarfocus.1.gz
EOF2
)
  grep -qxF libindidriver1 <<<"$depends_names" || fail "Depends lacks libindidriver1: $depends"
fi
# So does the Alpaca bridge, with the libraries it needs.
if carries zelmarfocus-alpaca; then
  expected=$(sort <<EOF2
$expected
./usr/bin/zelmarfocus-alpaca
./usr/share/man/man1/zelmarfocus-alpaca.1.gz
EOF2
)
  for needed in libindiclient1 libmicrohttpd12 libqt6network6; do
    grep -qxF "$needed" <<<"$depends_names" || fail "Depends lacks $needed: $depends"
  done
fi
[ "$files" = "$expected" ] || fail "contents differ:
$(diff <(echo "$expected") <(echo "$files"))"
! awk '{print $2}' <<<"$contents" | grep -v '^root/root$' >/dev/null || fail "a file not owned by root"
passed=$((passed + 1))

# Nothing to run at install or removal: no maintainer scripts, no triggers, no
# configuration files. A postrm or a conffile would make dpkg keep a record of
# the package after apt remove ("rc" in dpkg -l).
control_files=$(dpkg-deb --ctrl-tarfile "$deb" | tar -t | sed 's|^\./||' | grep -v '^$' | sort | tr '\n' ' ')
[ "$control_files" = "control md5sums " ] || fail "control files besides control and md5sums: $control_files"
passed=$((passed + 1))

# Errors fail; warnings are shown for whoever looks.
lintian_out=$(lintian --fail-on error --tag-display-limit 0 "$deb" 2>&1) || { echo "$lintian_out"; fail "lintian"; }
[ -z "$lintian_out" ] || echo "$lintian_out"
passed=$((passed + 1))
echo "debian package: $passed passed, 0 failed"
