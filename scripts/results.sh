# Sourced by the test scripts. When AMBREL_RESULTS names a file (scripts/test.sh
# sets it), each suite, sanitizer run, fuzz run and memcheck appends one line
# to it, "pass NAME" or "fail NAME", from which test.sh prints its closing
# count; run alone, a script records nothing.

# record_result STATUS NAME: STATUS 0 passed, anything else failed.
record_result() {
  if [ -n "${AMBREL_RESULTS:-}" ]; then
    if [ "$1" -eq 0 ]; then echo "pass $2"; else echo "fail $2"; fi >>"$AMBREL_RESULTS"
  fi
  return 0
}
