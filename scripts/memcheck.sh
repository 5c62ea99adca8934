#!/bin/sh
# Runs the shipped i386 module under Valgrind's memcheck, driven by the host
# emulator as the host drives it: the example deltas into a fresh working
# directory, then a second run that opens the store file the first one left
# and sends the examples again. Any invalid access, use of uninitialised
# memory or leak fails the run. Needs build/i386 (scripts/build.sh).
set -eu
cd "$(dirname "$0")/.."
. scripts/results.sh
workdir=$(mktemp -d -t ambrel-memcheck-XXXXXX)
trap 'rm -rf "$workdir"' EXIT INT TERM

memory_errors=101
status=0
for pass in fresh reopened; do
  echo "== memcheck of the i386 module over the examples: $pass store"
  set +e
  valgrind -q --error-exitcode=$memory_errors --leak-check=full \
    --errors-for-leak-kinds=definite,indirect,possible --track-origins=yes \
    build/i386/ambrel-host --dir "$workdir/store" examples/*.xml >"$workdir/$pass.log" 2>&1
  result=$?
  set -e
  if [ "$result" -eq "$memory_errors" ] || [ "$result" -ge 2 ]; then
    cat "$workdir/$pass.log"
    echo "memcheck: $pass run failed (status $result)" >&2
    status=1
    record_result 1 "memcheck of the i386 module over the examples ($pass store)"
  else
    grep -E '^(Load|Open|IOCTL|Close|Unload)' "$workdir/$pass.log" | tail -3
    record_result 0 "memcheck of the i386 module over the examples ($pass store)"
  fi
done
exit $status
