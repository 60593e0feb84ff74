#!/usr/bin/env bash
# Tries the package as a new user of a fresh Debian 12 gets it: in a minimal
# bookworm system (debootstrap --variant=minbase) it installs the package with
# `apt install ./...deb` and shows what apt pulled in, starts the program the
# way the menu does (the Exec line of its installed entry, fresh home folder)
# on a virtual X display, takes a screenshot, ends the program with SIGTERM,
# removes the package with `apt remove` and checks that neither a file nor a
# record of it is left.
#   tests/try_package_on_fresh_debian.sh BUILD_DIR [SYSTEM_DIR]
# Run as root. The first run downloads a whole base system into SYSTEM_DIR
# (BUILD_DIR/fresh-debian-12 by default) and keeps it there untouched; every
# run works on a copy of it, so each one starts from the same fresh system.
# The X server and the screenshot tools are installed into the copy only after
# the package's own dependencies have been recorded.
set -euo pipefail
build_dir=$(cd "$1" && pwd)
system=${2:-$build_dir/fresh-debian-12}
suite=bookworm
mirror=http://deb.debian.org/debian
shot=$build_dir/fresh-debian-menu-start.png
[ "$(id -u)" -eq 0 ] || { echo "try_package_on_fresh_debian: needs root"; exit 1; }

passed=0
fail() { echo "FAIL: $*"; echo "fresh debian: $passed passed, 1 failed"; exit 1; }
step() { echo "== $*"; }

if [ ! -e "$system/etc/debian_version" ]; then
  command -v debootstrap >/dev/null || fail "debootstrap is not installed (apt install debootstrap)"
  step "debootstrap --variant=minbase $suite into $system"
  rm -rf "$system.partial"
  debootstrap --variant=minbase "$suite" "$system.partial" "$mirror" >"$build_dir/fresh-debian-debootstrap.log" 2>&1 ||
    { tail -20 "$build_dir/fresh-debian-debootstrap.log"; fail "debootstrap"; }
  # Renamed only when complete, so that a broken download is never taken for the system.
  mv "$system.partial" "$system"
fi

root=$system.run
work=$(mktemp -d)
mounted=()
cleanup() {
  local i
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do
    umount "${mounted[i]}" 2>/dev/null || umount -l "${mounted[i]}" 2>/dev/null || true
  done
  # Never delete through a mount that is still there: that would reach the host's /dev or /proc.
  if [ -d "$root" ] && ! findmnt -rn -o TARGET | grep -q "^$root/"; then
    rm -rf "$root"
  fi
  rm -rf "$work"
}
trap cleanup EXIT
mount_in() { # mount_in TARGET MOUNT-ARGUMENTS...
  local target=$root$1
  shift
  mount "$@" "$target"
  mounted+=("$target")
}

step "copy of the fresh system: $root"
[ ! -e "$root" ] || fail "$root is there from an earlier run that did not end; unmount and remove it"
cp -a "$system" "$root"
mount_in /proc -t proc proc
mount_in /sys --bind /sys
mount_in /dev --bind /dev
mount_in /dev/pts --bind /dev/pts
cp /etc/resolv.conf "$root/etc/resolv.conf"
# What a fresh Debian 12 installation reads its packages from.
cat >"$root/etc/apt/sources.list" <<EOF2
deb $mirror $suite main
deb $mirror $suite-updates main
deb ${mirror%/debian}/debian-security $suite-security main
EOF2
# Services that packages would start have no init system to talk to here.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
in_root() { chroot "$root" env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }

(cd "$build_dir" && cpack -G DEB -B "$work" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; fail "cpack"; }
debs=("$work"/zelmarfocus_*.deb)
[ ${#debs[@]} -eq 1 ] && [ -f "${debs[0]}" ] || fail "cpack made no single zelmarfocus package: ${debs[*]}"
deb_name=$(basename "${debs[0]}")
cp "${debs[0]}" "$root/tmp/$deb_name"
chmod 644 "$root/tmp/$deb_name"
echo "package: $deb_name"
echo "Depends: $(dpkg-deb -f "${debs[0]}" Depends)"
echo "Recommends: $(dpkg-deb -f "${debs[0]}" Recommends)"

step "apt-get update"
in_root apt-get update -qq >"$work/update.log" 2>&1 || { cat "$work/update.log"; fail "apt-get update"; }
in_root dpkg-query -W -f='${Package}\n' | sort >"$work/before"

# What the package needs alone, without the packages that its dependencies recommend.
bare=$(in_root sh -c "cd /tmp && apt-get -s install --no-install-recommends ./$deb_name" |
  awk '$1 == "Inst" && $2 != "zelmarfocus" {print $2}')
echo "without recommended packages apt would pull in $(wc -w <<<"$bare") packages"

step "apt install ./$deb_name"
in_root sh -c "cd /tmp && apt-get install -y ./$deb_name" >"$work/install.log" 2>&1 ||
  { cat "$work/install.log"; fail "apt install"; }
in_root dpkg-query -W -f='${Package}\n' | sort >"$work/after"
pulled=$(comm -13 "$work/before" "$work/after" | grep -vx zelmarfocus || true)
echo "apt pulled in $(wc -w <<<"$pulled") packages besides zelmarfocus:"
fmt -w 100 <<<"$pulled" | sed 's/^/  /'
status=$(in_root dpkg-query -W -f='${Status}' zelmarfocus)
[ "$status" = "install ok installed" ] || fail "after install: $status"
in_root apt-get check -qq >"$work/check.log" 2>&1 || { cat "$work/check.log"; fail "apt-get check"; }
in_root dpkg-query -L zelmarfocus >"$work/files"
# Every library that the package's programs and its night library need is there.
missing=$(while read -r f; do
  if [ -f "$root$f" ] && file -b "$root$f" | grep -q '^ELF.*dynamically linked'; then
    in_root ldd "$f" | grep 'not found' | sed "s|^|$f: |" || true
  fi
done <"$work/files")
[ -z "$missing" ] || fail "libraries missing after install: $missing"

# What apt pulled in as dependencies goes again with `apt autoremove`.
manual=$(comm -23 <(tr ' ' '\n' <<<"$pulled" | grep . | sort) <(in_root apt-mark showauto | sort))
[ -z "$manual" ] || fail "pulled in but not marked as automatically installed: $manual"
cp "$work/install.log" "$build_dir/fresh-debian-apt-install.log"
passed=$((passed + 1))

step "X server and screenshot tools, for this check only: xvfb xauth xdotool x11-apps netpbm"
in_root apt-get install -y -qq --no-install-recommends xvfb xauth xdotool x11-apps netpbm >"$work/tools.log" 2>&1 ||
  { cat "$work/tools.log"; fail "installing the check's tools"; }

step "start from the menu entry"
entries=$(grep '^/usr/share/applications/.*\.desktop$' "$work/files" || true)
[ "$(wc -l <<<"$entries")" -eq 1 ] && [ -n "$entries" ] || fail "not one menu entry in the package: $entries"
exec_line=$(sed -n 's/^Exec=//p' "$root$entries")
# Field codes (%f, %U, ...) stand for files handed over by the desktop; none are.
exec_line=$(sed 's/ *%[a-zA-Z]//g' <<<"$exec_line")
echo "menu entry $entries: Exec=$exec_line"
in_root useradd --create-home --shell /bin/bash newuser
cat >"$root/tmp/start.sh" <<EOF2
#!/bin/sh
# Inside the virtual display: the menu's command, its window, a screenshot, SIGTERM.
$exec_line &
app=\$!
found=
for i in \$(seq 150); do
  if xdotool search --onlyvisible --name '^Zelmar Digital Focus Readout\$' >/dev/null 2>&1; then found=1; break; fi
  kill -0 \$app 2>/dev/null || break
  sleep 0.2
done
if [ -z "\$found" ]; then echo "no window shown"; kill \$app 2>/dev/null; exit 1; fi
xdotool search --onlyvisible --name '^Zelmar Digital Focus Readout\$' getwindowname %@ getwindowgeometry %@
sleep 1
xwd -root -silent -out /tmp/shot.xwd
kill -TERM \$app
wait \$app
echo "exit status after SIGTERM: \$?"
EOF2
chmod 755 "$root/tmp/start.sh"
# A display number free here and outside (X servers' sockets are seen from both sides).
display=150
while [ -e "/tmp/.X$display-lock" ] || [ -e "$root/tmp/.X$display-lock" ]; do display=$((display + 1)); done
in_root runuser -u newuser -- env HOME=/home/newuser USER=newuser LOGNAME=newuser \
  xvfb-run -n "$display" -s "-screen 0 640x600x24" /tmp/start.sh >"$work/run.log" 2>&1 ||
  { cat "$work/run.log"; fail "the menu entry's command did not show the window"; }
cat "$work/run.log"
grep -qx 'exit status after SIGTERM: 0' "$work/run.log" || fail "the program did not end cleanly on SIGTERM"
in_root sh -c 'xwdtopnm /tmp/shot.xwd 2>/dev/null | pnmtopng' >"$shot" || fail "screenshot conversion"
[ -s "$shot" ] || fail "no screenshot"
echo "screenshot: $shot"
passed=$((passed + 1))

step "apt remove zelmarfocus"
in_root apt-get remove -y zelmarfocus >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "apt remove"; }
grep -E '^(Removing|Purging) ' "$work/remove.log" || true
left=$(while read -r f; do
  if [ "$f" = /. ]; then continue; fi
  if [ -e "$root$f" ] || [ -L "$root$f" ]; then
    if [ ! -d "$root$f" ]; then
      echo "$f"
    # A folder may stay only while another package still owns it.
    elif ! in_root dpkg-query -S "$f" >/dev/null 2>&1; then
      echo "$f/"
    fi
  fi
done <"$work/files")
[ -z "$left" ] || fail "left behind: $left"
echo "dpkg -l zelmarfocus: $(in_root dpkg -l zelmarfocus 2>&1 | tail -1)"
# A status line of any kind ("rc" after remove above all) is a record kept.
record=$(in_root dpkg -l zelmarfocus 2>/dev/null | grep -E '^[a-z]{2}' || true)
[ -z "$record" ] || fail "dpkg still keeps a record: $record"
echo "no file and no dpkg record of zelmarfocus left ($(wc -l <"$work/files") paths checked)"
passed=$((passed + 1))
echo "fresh debian: $passed passed, 0 failed"
