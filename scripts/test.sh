#!/bin/sh
# Runs every test: installs what is missing, builds both architectures and
# runs the whole suite on each, the package test included (it makes the
# Debian packages, unpacks them and runs the examples through them); then the
# same suite under the sanitizers on both architectures, the i386 module under
# Valgrind's memcheck over the examples, and a bounded run of every fuzz
# target. This is what CI runs.
#
#   scripts/test.sh           everything
#   scripts/test.sh --quick   both architectures' suites only, without the
#                             tests labelled slow (the package test)
# JOBS sets the parallel jobs (default: the number of processors).
set -eu
cd "$(dirname "$0")/.."
quick=no
case "${1:-}" in
  "") ;;
  --quick) quick=yes ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
scripts/install-deps.sh
scripts/build.sh
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
for arch in i386 x86_64; do
  echo "== tests: $arch"
  if [ "$quick" = yes ]; then
    ctest --test-dir build/$arch --output-on-failure -j "$jobs" --label-exclude slow
  else
    ctest --test-dir build/$arch --output-on-failure -j "$jobs"
  fi
done
[ "$quick" = yes ] && exit 0
scripts/sanitizers.sh
scripts/memcheck.sh
scripts/fuzz.sh
