#!/usr/bin/env bash
# Builds the fuzz targets of fuzz/ with clang (libFuzzer, AddressSanitizer,
# UndefinedBehaviorSanitizer) and runs each one for SECONDS (60 by default) in
# the C locale and in a comma locale, the whole environment set to each; the
# two locales of a target run side by side. Prints the executions and the
# findings per target and locale, and exits non-zero on any finding.
#   scripts/fuzz.sh [SECONDS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
seconds=${1:-60}
build=${ZELMAR_FUZZ_BUILD_DIR:-$root/build-fuzz}
targets=(fuzz_conversions fuzz_reply fuzz_settings)
locales=(C.UTF-8 de_DE.UTF-8)
# Number texts are short: 128 characters hold any sign, digits, separator and
# exponent worth trying, while inputs grown to libFuzzer's 4096 cut the runs
# to a fifth. Replies and settings files are longer by nature and keep the default.
declare -A target_options=([fuzz_conversions]=-max_len=128)

"$root/scripts/install-deps.sh"
echo "== building the fuzz targets with clang in $build"
"$root/scripts/build.sh" "$build" -DCMAKE_CXX_COMPILER=clang++ -DZELMAR_FUZZ=ON -DZELMAR_SANITIZE=ON \
  -DZELMAR_BUILD_TESTS=OFF -DZELMAR_BUILD_BENCH=OFF --target "${targets[@]}"

runs=$build/fuzz-runs
rm -rf "$runs"
mkdir -p "$runs"
# Qt keeps caches for the life of the process; what it never frees is no finding.
suppressions=$build/lsan.supp
cat "$root/tests/lsan.supp" "$root/fuzz/lsan.supp" >"$suppressions"
export LSAN_OPTIONS=suppressions=$suppressions:print_suppressions=0
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
# Freed memory is held back 16 MiB deep rather than 256: an input frees far
# less than that, so a use after free within it is still caught, while the
# two runs side by side stay near 100 MB instead of 500 each and spend their
# time on inputs, not on fresh pages.
export ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}quarantine_size_mb=16
export QT_QPA_PLATFORM=offscreen

run_one() { # target locale
  local target=$1 locale=$2 dir=$runs/$1-$2
  mkdir -p "$dir/corpus"
  # New inputs go to the run's own folder; the seeds in the tree stay as they are.
  env LANG="$locale" LC_ALL="$locale" LANGUAGE= XDG_CONFIG_HOME="$dir" \
    "$build/bin/$target" ${target_options[$target]:-} -max_total_time="$seconds" -timeout=20 -print_final_stats=1 \
    -artifact_prefix="$dir/" "$dir/corpus" "$root/fuzz/corpus/${target#fuzz_}" >"$dir/log" 2>&1
}

status=0
printf '%-18s %-12s %14s %9s\n' target locale executions findings
for target in "${targets[@]}"; do
  pids=()
  for locale in "${locales[@]}"; do
    run_one "$target" "$locale" &
    pids+=($!)
  done
  for i in "${!locales[@]}"; do
    locale=${locales[$i]}
    dir=$runs/$target-$locale
    failed=0
    wait "${pids[$i]}" || failed=1
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$dir/log" | tail -1)
    findings=$(find "$dir" -maxdepth 1 -type f \( -name 'crash-*' -o -name 'leak-*' -o -name 'timeout-*' \
      -o -name 'oom-*' \) | wc -l)
    [ "$failed" -eq 1 ] && [ "$findings" -eq 0 ] && findings=1
    printf '%-18s %-12s %14s %9s\n' "$target" "$locale" "${executions:-?}" "$findings"
    if [ "$findings" -ne 0 ]; then
      status=1
      echo "--- $target in $locale: the end of its log ($dir/log)"
      tail -n 40 "$dir/log"
      ls "$dir"/crash-* "$dir"/leak-* "$dir"/timeout-* "$dir"/oom-* 2>/dev/null || true
    fi
  done
done
exit $status
