#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test.
#   scripts/test.sh             ordinary build in build/
#   scripts/test.sh --sanitize  AddressSanitizer + UndefinedBehaviorSanitizer build in build-asan/
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
extra=()
if [ "${1:-}" = "--sanitize" ]; then
  build="$here/build-asan"
  extra=(-DORVE_SANITIZE=ON -DORVE_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug)
  # Every report ends its test (UndefinedBehaviorSanitizer's too, as built), with its stack.
  export ASAN_OPTIONS=detect_leaks=0:halt_on_error=1
  export UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1
fi
bash "$here/scripts/install-deps.sh"
cmake -S "$here" -B "$build" -G Ninja "${extra[@]}" >/dev/null
ninja -C "$build"
export QT_QPA_PLATFORM=offscreen
cd "$build"
ctest --output-on-failure -j "$(nproc)" --timeout 600
