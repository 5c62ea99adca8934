#!/bin/sh
# Runs every test: installs what is missing, builds both architectures and
# runs the whole suite on each; then the same suite under the sanitizers on
# both architectures, the i386 module under Valgrind's memcheck over the
# examples, and a bounded run of every fuzz target.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
jobs=$(nproc 2>/dev/null || echo 2)
for arch in i386 x86_64; do
  echo "== tests: $arch"
  ctest --test-dir build/$arch --output-on-failure -j "$jobs"
done
scripts/sanitizers.sh
scripts/memcheck.sh
scripts/fuzz.sh
