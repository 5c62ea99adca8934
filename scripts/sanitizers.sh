#!/bin/sh
# Builds the whole test suite under AddressSanitizer and
# UndefinedBehaviorSanitizer for both architectures, in build/asan-i386 and
# build/asan-x86_64, and runs it: any sanitizer report, leak or failed test
# fails the run. The module, the host emulator and the tests are all built
# with the sanitizers (AMBREL_SANITIZE), so the tests that load the module
# with dlopen check it too.
set -eu
cd "$(dirname "$0")/.."
. scripts/results.sh
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
asan_defaults=detect_leaks=1:strict_string_checks=1:check_initialization_order=1
export ASAN_OPTIONS="${ASAN_OPTIONS:-$asan_defaults}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
status=0
for arch in i386 x86_64; do
  tree=build/asan-$arch
  if [ "$arch" = i386 ]; then
    set -- -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake
  else
    set --
  fi
  run=0
  if cmake -S . -B "$tree" "$@" -DCMAKE_BUILD_TYPE=RelWithDebInfo -DAMBREL_SANITIZE=ON \
       -DAMBREL_BUILD_BENCH=OFF >/dev/null && cmake --build "$tree" -j "$jobs"; then
    echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer: $arch"
    ctest --test-dir "$tree" --output-on-failure -j "$jobs" || run=$?
  else
    run=1
    echo "sanitizers: the build of $tree failed" >&2
  fi
  record_result "$run" "tests under the sanitizers ($arch)"
  [ "$run" -eq 0 ] || status=1
done
exit $status
