#!/bin/sh
# Fails unless the module's dynamic symbol table defines exactly the eight
# entry points, as plain (unmangled) global functions.
set -eu
module="$1"
expected="IOCTL Close Load Open Read Seek Unload Write"
actual=$(nm -D --defined-only "$module" | awk '{print $3}' | sort | tr '\n' ' ' | sed 's/ $//')
expected_sorted=$(printf '%s\n' $expected | sort | tr '\n' ' ' | sed 's/ $//')
if [ "$actual" != "$expected_sorted" ]; then
  echo "exported: $actual"
  echo "expected: $expected_sorted"
  exit 1
fi
types=$(nm -D --defined-only "$module" | awk '{print $2}' | sort -u | tr -d '\n')
if [ "$types" != "T" ]; then
  echo "entry points must be global text symbols, got types: $types"
  exit 1
fi
echo "exports: $actual"
