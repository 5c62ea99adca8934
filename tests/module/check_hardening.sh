#!/bin/sh
# Fails unless the shipped binary given (the module, or the host emulator) is
# built hardened and stripped: immediate binding (BIND_NOW), a RELRO segment,
# a stack that is not executable, no text relocation, debug information only
# in the separate file its .gnu_debuglink names, and every compile unit
# recorded there built with the stack protector.
set -eu
binary="$1"
dynamic=$(readelf -dW "$binary")
segments=$(readelf -lW "$binary")
sections=$(readelf -SW "$binary")
status=0
fail() {
  echo "$binary: $1"
  status=1
}

echo "$dynamic" | grep -Eq '\(BIND_NOW\)|\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' ||
  fail "no BIND_NOW: link with -Wl,-z,now"
echo "$segments" | grep -q 'GNU_RELRO' || fail "no RELRO segment: link with -Wl,-z,relro"
stack=$(echo "$segments" | awk '$1 == "GNU_STACK" { print $(NF - 1) }')
case "$stack" in
  "") fail "no GNU_STACK segment: the stack would be executable" ;;
  *E*) fail "executable stack ($stack)" ;;
esac
echo "$dynamic" | grep -Eq '\(TEXTREL\)|\(FLAGS\).*TEXTREL' && fail "text relocations"
echo "$sections" | grep -q '\.debug_info' && fail "not stripped: .debug_info in the binary"
echo "$sections" | grep -q '\.gnu_debuglink' || fail "no .gnu_debuglink to its debug file"
debug_file=$(dirname "$binary")/$(readelf -p .gnu_debuglink "$binary" 2>/dev/null |
  awk '/\[ *0\]/ { print $3 }')
producers=$(readelf --debug-dump=info "$debug_file" 2>/dev/null | grep 'DW_AT_producer' || true)
units=$(echo "$producers" | grep -c 'GNU' || true)
protected=$(echo "$producers" | grep -c -- '-fstack-protector-strong' || true)
if [ "$units" -eq 0 ]; then
  fail "its debug file $debug_file holds no compile units"
elif [ "$protected" -ne "$units" ]; then
  fail "$((units - protected)) of $units compile units built without -fstack-protector-strong"
fi
[ "$status" -eq 0 ] && echo "$binary: BIND_NOW, RELRO, stack $stack, no TEXTREL; $units compile" \
  "units with the stack protector in $(basename "$debug_file")"
exit $status
