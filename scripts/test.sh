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
#                             tests labelled slow
# JOBS sets the parallel jobs (default: the number of processors).
#
# A failed step does not stop the run: every step runs, and the last line
# counts them, "N passed, N failed" (the build, each ctest run, each sanitizer
# run, memcheck pass, fuzz run and memcheck over a fuzz corpus). The exit
# status is 0 only when none failed.
set -eu
cd "$(dirname "$0")/.."
. scripts/results.sh
quick=no
case "${1:-}" in
  "") ;;
  --quick) quick=yes ;;
  *) echo "usage: scripts/test.sh [--quick]" >&2; exit 2 ;;
esac
AMBREL_RESULTS=$(mktemp "${TMPDIR:-/tmp}/ambrel-results-XXXXXX")
export AMBREL_RESULTS
trap 'rm -f "$AMBREL_RESULTS"' EXIT
trap 'exit 130' INT TERM HUP

failures() { grep -c '^fail ' "$AMBREL_RESULTS" || true; }

# step NAME COMMAND...: runs a script that records its own results; when it
# fails without having recorded a failure (stopped early), the step counts as
# one failure of its own.
step() {
  step_name=$1
  shift
  step_before=$(failures)
  step_status=0
  "$@" || step_status=$?
  if [ "$step_status" -ne 0 ] && [ "$(failures)" -eq "$step_before" ]; then
    record_result "$step_status" "$step_name"
  fi
}

finish() {
  failed=$(failures)
  passed=$(grep -c '^pass ' "$AMBREL_RESULTS" || true)
  if [ "$failed" -ne 0 ]; then
    echo "failed:"
    sed -n 's/^fail /  /p' "$AMBREL_RESULTS"
  fi
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

status=0
scripts/install-deps.sh || status=$?
record_result "$status" "installing what the build needs"
if [ "$status" -ne 0 ]; then
  finish || true
  exit 1
fi
status=0
scripts/build.sh || status=$?
record_result "$status" "build of build/i386 and build/x86_64"
jobs=${JOBS:-$(nproc 2>/dev/null || echo 2)}
for arch in i386 x86_64; do
  echo "== tests: $arch"
  set -- --test-dir "build/$arch" --output-on-failure -j "$jobs"
  [ "$quick" = yes ] && set -- "$@" --label-exclude slow
  status=0
  ctest "$@" || status=$?
  record_result "$status" "tests ($arch)"
done
if [ "$quick" = no ]; then
  step "sanitizer runs" scripts/sanitizers.sh
  step "memcheck" scripts/memcheck.sh
  step "fuzzing" scripts/fuzz.sh
fi
finish || exit 1
