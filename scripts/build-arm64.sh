#!/usr/bin/env bash
# Cross-builds ZelmarFocus for arm64 (64-bit Raspberry Pi OS, Debian 12 arm64)
# on Debian 12 amd64, as root, and makes its Debian package:
#   scripts/build-arm64.sh [BUILD_DIR] [--prepare | --target TARGET...]
# BUILD_DIR is build-arm64 by default; with --target only those targets are
# built; --prepare only installs the tools and unpacks the arm64 packages
# (network and disk work, run beside another build). The package lands in
# BUILD_DIR as zelmarfocus_<version>_arm64.deb.
#
# The arm64 libraries come from Debian's arm64 packages, unpacked (never
# installed) into BUILD_DIR/sysroot: libindi-dev cannot be installed beside its
# amd64 twin, and qt6-base-dev:arm64 would upgrade half the host. apt works
# for this in a private state folder that knows only arm64, so the host's own
# package lists and architectures stay untouched. The downloaded packages are
# kept in ZELMAR_ARM64_CACHE (/var/cache/zelmarfocus-arm64) for every clone on
# the machine; a complete sysroot is kept as it is.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=$root/build-arm64
if [ $# -gt 0 ] && [ "$1" != --target ]; then
  build=$1
  shift
fi
targets=()
prepare_only=0
if [ $# -gt 0 ] && [ "$1" = --target ]; then
  shift
  targets=("$@")
elif [ $# -gt 0 ] && [ "$1" = --prepare ]; then
  prepare_only=1
fi
mkdir -p "$build"
build=$(cd "$build" && pwd)
sysroot=$build/sysroot
cache=${ZELMAR_ARM64_CACHE:-/var/cache/zelmarfocus-arm64}

# What the project links and its tests load on arm64, with what these pull in.
roots=(
  libc6-dev libstdc++-12-dev
  qt6-base-dev qmake6 qt6-serialport-dev libqt6test6 qt6-qpa-plugins qt6-wayland
  libgl-dev libglx-dev libopengl-dev libegl-dev zlib1g-dev libxcb1-dev libudev-dev
  libindi-dev libindidriver1
  libmicrohttpd-dev # the Alpaca bridge's HTTP server
)
# The build machine's side: the cross compiler, the emulator that runs arm64
# programs (no binfmt here), and the cache for the compiler.
host_packages=(g++-aarch64-linux-gnu qemu-user-static ccache)

"$root/scripts/install-deps.sh"
missing=()
for p in "${host_packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "== installing ${missing[*]}"
  # Machines are shared: wait for another apt run rather than fail.
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 update -qq
  DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=900 install -y -qq --no-install-recommends \
    "${missing[@]}"
fi

make_sysroot() {
  local state=$cache/apt
  mkdir -p "$state/lists/partial" "$cache/archives/partial"
  touch "$state/status"
  local apt=(-o APT::Architecture=arm64 -o APT::Architectures::=arm64 -o Dir::State="$state"
    -o Dir::State::status="$state/status" -o Dir::Cache="$cache" -o Dir::Cache::archives="$cache/archives"
    -o Debug::NoLocking=1 -o APT::Sandbox::User=root)
  echo "== the arm64 packages into $sysroot"
  apt-get "${apt[@]}" update -qq
  # With an empty status every package of the closure is "to install": the list.
  apt-get "${apt[@]}" -s install --no-install-recommends "${roots[@]}" |
    sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) [^[]*\[\([a-z0-9]*\)\]).*$/\1 \2 \3/p' >"$cache/packages.new"
  [ -s "$cache/packages.new" ] || { echo "apt found no arm64 packages to unpack" >&2; exit 1; }
  apt-get "${apt[@]}" install -d -y -qq --no-install-recommends "${roots[@]}" >/dev/null

  rm -rf "$sysroot"
  mkdir -p "$sysroot"
  local debs=()
  while read -r name version arch; do
    debs+=("$cache/archives/${name}_${version//:/%3a}_${arch}.deb")
  done <"$cache/packages.new"
  printf '%s\0' "${debs[@]}" | xargs -0 -P "$(nproc)" -n 8 sh -c 'for d; do dpkg-deb -x "$d" "$0"; done' "$sysroot"
  # Debian 12 keeps /lib, /bin and /sbin in /usr; the linker then finds the C
  # library's parts (unpacked into /lib) where it looks, in /usr/lib.
  local dir
  for dir in lib bin sbin; do
    if [ -d "$sysroot/$dir" ] && [ ! -L "$sysroot/$dir" ]; then
      mkdir -p "$sysroot/usr/$dir"
      cp -a "$sysroot/$dir/." "$sysroot/usr/$dir/"
      rm -rf "${sysroot:?}/$dir"
      ln -s "usr/$dir" "$sysroot/$dir"
    fi
  done
  # Absolute links point into the build machine's own root: make them relative.
  find "$sysroot" -type l -lname '/*' -print0 | while IFS= read -r -d '' link; do
    ln -sfn "$(realpath -m --relative-to="$(dirname "$link")" "$sysroot$(readlink "$link")")" "$link"
  done
  make_package_database "${debs[@]}"
  cp "$cache/packages.new" "$sysroot/.packages"
  printf '%s\n' "${roots[@]}" >"$sysroot/.roots"
}

# dpkg-shlibdeps names the package of each library the programs link, and its
# symbols, through dpkg-query: a database of the unpacked packages (their files
# under the sysroot's path) lets it do so for arm64 as for the host.
make_package_database() {
  local db=$sysroot/.dpkg info control
  mkdir -p "$db/info" "$db/updates"
  echo 1 >"$db/info/format"
  printf 'amd64\narm64\n' >"$db/arch"
  : >"$db/status"
  control=$(mktemp -d)
  local deb name multiarch key
  for deb in "$@"; do
    dpkg-deb -f "$deb" >"$control/fields"
    name=$(sed -n 's/^Package: //p' "$control/fields")
    multiarch=$(sed -n 's/^Multi-Arch: //p' "$control/fields")
    key=$name
    [ "$multiarch" = same ] && key=$name:arm64
    { sed '/^Package: /a Status: install ok installed' "$control/fields"; echo; } >>"$db/status"
    # Files of /lib are found in /usr/lib of the merged sysroot: listed in both.
    dpkg-deb -c "$deb" | awk -v root="$sysroot" '{
        f = $6; sub(/^\./, "", f); sub(/\/$/, "", f); if (f == "") f = "/."
        print root f
        if (f ~ /^\/(lib|bin|sbin)\//) print root "/usr" f
      }' >"$db/info/$key.list"
    rm -rf "$control/ctrl"
    dpkg-deb -e "$deb" "$control/ctrl"
    for f in symbols shlibs; do
      [ -f "$control/ctrl/$f" ] && cp "$control/ctrl/$f" "$db/info/$key.$f"
    done
  done
  rm -rf "$control"
}

if [ -f "$sysroot/.packages" ] && [ "$(cat "$sysroot/.roots" 2>/dev/null)" = "$(printf '%s\n' "${roots[@]}")" ]; then
  echo "== the arm64 packages are unpacked already in $sysroot"
else
  make_sysroot
fi
[ $prepare_only = 0 ] || exit 0

echo "== cross build into $build"
launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache)
fi
# The amd64 build of the same tree, if there is one, gives the figures the
# arm64 tests must match row for row.
cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE="$root/cmake/aarch64-linux-gnu.cmake" -DZELMAR_ARM64_SYSROOT="$sysroot" \
  -DZELMAR_BUILD_BENCH=OFF -DZELMAR_NATIVE_BUILD_DIR="${ZELMAR_NATIVE_BUILD_DIR:-$root/build}" \
  "${launcher[@]}" >/dev/null
cmake --build "$build" --parallel "$(nproc)" ${targets:+--target "${targets[@]}"}

echo "== the arm64 package"
(cd "$build" && cpack -G DEB >/dev/null)
ls "$build"/zelmarfocus_*_arm64.deb
