#!/usr/bin/env bash
# Configures and builds into the given folder, showing what the configure step
# found and left out (such as "libindi not found: indi_zelmarfocus is not built"):
#   scripts/build.sh BUILD_DIR [cmake options...] [--target TARGET...]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build_dir=$1
shift
options=()
targets=()
while [ $# -gt 0 ]; do
  if [ "$1" = --target ]; then shift; targets=("$@"); break; fi
  options+=("$1")
  shift
done
cmake -S "$root" -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${options[@]}"
cmake --build "$build_dir" --parallel "$(nproc)" ${targets:+--target "${targets[@]}"}
