#!/bin/sh
# The main job: installs what is missing, builds the i386 module and the host
# emulator (nothing else of the tree), and runs the emulator against that
# module in a fresh working directory, sending the example deltas in order.
# Prints every message the host receives and the store file they leave; the
# working directory is removed afterwards. JOBS sets the parallel jobs of the
# build (default: the number of processors).
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cmake -S . -B build/i386 -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build build/i386 -j "$jobs" --target ambrel ambrel-host
workdir=$(mktemp -d "${TMPDIR:-/tmp}/ambrel-examples-XXXXXX")
trap 'rm -rf "$workdir"' EXIT INT TERM
echo "working directory: $workdir"
set +e
build/i386/ambrel-host --dir "$workdir" --pretty examples/*.xml
status=$?
set -e
echo "store file after the run:"
cat "$workdir/ambrel.xml"
exit $status
