#!/usr/bin/env bash
# Installs what is missing, builds, and runs every test headless: once in a
# plain build and once built with AddressSanitizer and UndefinedBehaviorSanitizer;
# then each fuzz target briefly in both locales.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

"$root/scripts/install-deps.sh"
export QT_QPA_PLATFORM=offscreen

echo "== plain build"
"$root/scripts/build.sh" "$root/build"
ctest --test-dir "$root/build" --output-on-failure --timeout 300

echo "== sanitized build (ASan + UBSan)"
"$root/scripts/build.sh" "$root/build-sanitize" -DZELMAR_SANITIZE=ON -DZELMAR_BUILD_BENCH=OFF
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
LSAN_OPTIONS=suppressions=$root/tests/lsan.supp:print_suppressions=0 \
UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
  ctest --test-dir "$root/build-sanitize" --output-on-failure --timeout 600

echo "== fuzzing: each target ${ZELMAR_FUZZ_SECONDS:-10} s per locale"
"$root/scripts/fuzz.sh" "${ZELMAR_FUZZ_SECONDS:-10}"
