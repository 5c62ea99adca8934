#!/bin/sh
# The main job: installs what is missing, builds, and runs the host emulator
# against the shipped i386 module in a fresh working directory, sending the
# example deltas in order. Prints every message the host receives and the
# store file they leave; the working directory is removed afterwards.
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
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
