#!/usr/bin/env bash
# cmake --install puts the program, its desktop entry and its icons where a Linux desktop finds them.
set -euo pipefail
build_dir=$1
night_library_dir=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build_dir" --prefix "$prefix" >/dev/null
for f in bin/zelmarfocus share/applications/zelmarfocus.desktop \
         share/icons/hicolor/16x16/apps/zelmarfocus.png share/icons/hicolor/32x32/apps/zelmarfocus.png "$night_library_dir/libnitevision.so"; do
  [ -e "$prefix/$f" ] || { echo "missing after install: $f"; exit 1; }
done
grep -qx 'Categories=Science;Astronomy;' "$prefix/share/applications/zelmarfocus.desktop"
