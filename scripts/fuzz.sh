#!/bin/sh
# Builds the fuzz targets (fuzz/, clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) in build/fuzz and runs every target from its
# committed corpus, fuzz/corpus/<target>/. New inputs go to
# build/fuzz/corpus/<target>/, crashes and broken properties to
# build/fuzz/artifacts/<target>/, logs to build/fuzz/logs/. Then replays the
# committed corpora and the new inputs under Valgrind's memcheck, with a build
# without sanitizers (build/fuzz-valgrind): the XML library is not
# instrumented, so only memcheck sees what it reads.
#
#   scripts/fuzz.sh                 the bounded run of CI: a fixed number of
#                                   executions per target, one after another
#   scripts/fuzz.sh --time SECONDS  all targets at once, each for SECONDS with
#                                   --jobs processes, going on past crashes
#   options: --jobs N (default: processors / targets, at least 1),
#            --runs-scale F (multiplies the fixed numbers of executions),
#            --no-valgrind, and target names to run only those
#            (delta, store_open, nesting)
#
# Exit status 0 when no target found anything. To reproduce a finding:
#   build/fuzz/fuzz_<target> build/fuzz/artifacts/<target>/crash-...
# and commit it as fuzz/corpus/<target>/regression-<what> once it is fixed.
set -eu
cd "$(dirname "$0")/.."

all_targets="delta store_open nesting"
mode=runs
seconds=0
jobs=""
scale=1
valgrind=yes
targets=""
while [ $# -gt 0 ]; do
  case "$1" in
    --time) mode=time; seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --runs-scale) scale="$2"; shift 2 ;;
    --no-valgrind) valgrind=no; shift ;;
    delta|store_open|nesting) targets="$targets $1"; shift ;;
    *) echo "usage: scripts/fuzz.sh [--time SECONDS] [--jobs N] [--runs-scale F]" \
         "[--no-valgrind] [TARGET...]" >&2
       exit 2 ;;
  esac
done
[ -n "$targets" ] || targets=$all_targets
count=$(echo $targets | wc -w)
processors=$(nproc 2>/dev/null || echo 2)
[ -n "$jobs" ] || jobs=$((processors / count))
[ "$jobs" -ge 1 ] || jobs=1

# Executions of the bounded run: about a minute each on a 2-core CI machine.
fixed_runs() {
  case "$1" in
    delta) base=60000 ;;
    store_open) base=60000 ;;
    nesting) base=400000 ;;
  esac
  awk -v base="$base" -v scale="$scale" 'BEGIN { printf "%d", base * scale }'
}

# The longest input each target makes.
max_len() {
  case "$1" in
    nesting) echo 16384 ;;
    *) echo 8192 ;;
  esac
}

build_tree() {
  tree=$1
  shift
  cmake -S fuzz -B "$tree" -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" \
    >/dev/null
  cmake --build "$tree" -j "$processors" >/dev/null
}

build_tree build/fuzz
mkdir -p build/fuzz/logs

asan_defaults=detect_leaks=1:strict_string_checks=1:check_initialization_order=1
export ASAN_OPTIONS="${ASAN_OPTIONS:-$asan_defaults}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

run_target() {
  target=$1
  corpus=build/fuzz/corpus/$target
  artifacts=build/fuzz/artifacts/$target
  mkdir -p "$corpus" "$artifacts"
  set -- -dict=fuzz/ambrel.dict -max_len="$(max_len "$target")" -timeout=20 -rss_limit_mb=2560 \
    -artifact_prefix="$artifacts/" -print_final_stats=1
  if [ "$mode" = runs ]; then
    set -- "$@" -runs="$(fixed_runs "$target")"
  else
    set -- "$@" -max_total_time="$seconds" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 \
      -ignore_ooms=1
  fi
  build/fuzz/fuzz_"$target" "$@" "$corpus" fuzz/corpus/"$target" >build/fuzz/logs/"$target".log 2>&1
}

# What a finished run found: executions, and the artifacts it left.
summarise() {
  target=$1
  log=build/fuzz/logs/$target.log
  executions=$(grep -E '^stat::number_of_executed_units:' "$log" | tail -1 | awk '{ print $2 }')
  [ -n "$executions" ] ||
    executions=$(grep -Eo '^#[0-9]+' "$log" | tail -1 | tr -d '#')
  found=$(find build/fuzz/artifacts/"$target" -type f | wc -l)
  echo "fuzz $target: ${executions:-?} executions, $found findings (log: $log)"
  [ "$found" -eq 0 ]
}

status=0
rm -rf build/fuzz/artifacts
if [ "$mode" = runs ]; then
  for target in $targets; do
    echo "== fuzz $target: $(fixed_runs "$target") executions"
    if ! run_target "$target"; then
      echo "fuzz $target stopped with a failure: build/fuzz/logs/$target.log"
      grep -E -A3 '^==== fuzz property broken|^==[0-9]+==ERROR|runtime error' \
        build/fuzz/logs/"$target".log | head -8
      status=1
    fi
    summarise "$target" || status=1
  done
else
  echo "== fuzz $targets: $seconds seconds each, $jobs processes each"
  pids=""
  for target in $targets; do
    run_target "$target" &
    pids="$pids $!"
  done
  for pid in $pids; do wait "$pid" || true; done
  for target in $targets; do summarise "$target" || status=1; done
fi

if [ "$valgrind" = yes ]; then
  build_tree build/fuzz-valgrind -DAMBREL_FUZZ_SANITIZERS=
  for target in $targets; do
    echo "== memcheck over the corpus of $target"
    log=build/fuzz/logs/$target.memcheck.log
    # One process over every input of both corpora.
    inputs=$(find fuzz/corpus/"$target" build/fuzz/corpus/"$target" -type f | sort)
    # shellcheck disable=SC2086
    if ! valgrind -q --error-exitcode=101 --leak-check=full \
      --errors-for-leak-kinds=definite,indirect \
      build/fuzz-valgrind/fuzz_"$target" -runs=1 $inputs >"$log" 2>&1; then
      echo "memcheck over the corpus of $target failed (memory errors, or an input broke a" \
        "property): $log"
      grep -E '^==[0-9]+== (Invalid|Conditional|Use of|Syscall|Mismatched|[0-9,]+ bytes)' \
        "$log" | head -5
      grep -E -A2 '^==== fuzz property broken' "$log" | head -3
      status=1
    fi
  done
fi

[ "$status" -eq 0 ] || echo "fuzz: findings above; artifacts in build/fuzz/artifacts/" >&2
exit $status
