#!/bin/sh
# Builds the fuzz targets (fuzz/: clang with libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target from its committed corpus,
# fuzz/corpus/<target>/, for x86_64 (build/fuzz) and for i386, the host's
# platform (build/fuzz-i386). New inputs go to <tree>/corpus/<target>/,
# crashes and broken properties to <tree>/artifacts/<target>/, logs to
# <tree>/logs/. Then replays both corpora under Valgrind's memcheck with a
# build without sanitizers (<tree>-valgrind): the XML library is not
# instrumented, so only memcheck sees what it reads.
#
#   scripts/fuzz.sh                 the bounded run of CI: a fixed number of
#                                   executions per target, one after another
#                                   (half as many on i386)
#   scripts/fuzz.sh --time SECONDS  all targets at once, each for SECONDS with
#                                   --jobs processes, going on past findings
#   options: --arch x86_64|i386|both (default both), --jobs N (default:
#            JOBS / campaigns, at least 1), --runs-scale F (multiplies the
#            fixed numbers of executions), --no-valgrind, and target names to
#            run only those (every fuzz/<name>_fuzzer.cpp is a target; one
#            without a corpus of its own starts from fuzz/corpus/nesting/)
# JOBS sets the parallel jobs of the builds and, divided among the
# campaigns, of --time (default: the number of processors).
#
# Exit status 0 when no target found anything. To reproduce a finding:
#   build/fuzz/fuzz/fuzz_<target> build/fuzz/artifacts/<target>/crash-...
# and commit it as fuzz/corpus/<target>/regression-<what> once it is fixed.
set -eu
cd "$(dirname "$0")/.."
. scripts/results.sh

# Per-target settings: executions of the bounded run for x86_64 (about a
# minute each on a 2-core CI machine; half as many on i386) and the longest
# input the target makes. A target missing here takes the "*" row.
settings_table='
  delta        10000   8192
  store_open   70000   8192
  nesting     400000  16384
  direct_parse 200000 16384
  *           250000   8192
'

mode=runs
seconds=0
jobs=""
scale=1
valgrind=yes
arches="x86_64 i386"
targets=""
while [ $# -gt 0 ]; do
  case "$1" in
    --time) mode=time; seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --runs-scale) scale="$2"; shift 2 ;;
    --no-valgrind) valgrind=no; shift ;;
    --arch)
      case "$2" in
        both) arches="x86_64 i386" ;;
        x86_64|i386) arches="$2" ;;
        *) echo "fuzz: unknown architecture $2" >&2; exit 2 ;;
      esac
      shift 2 ;;
    -*) echo "usage: scripts/fuzz.sh [--time SECONDS] [--arch x86_64|i386|both] [--jobs N]" \
          "[--runs-scale F] [--no-valgrind] [TARGET...]" >&2
        exit 2 ;;
    *)
      [ -f "fuzz/$1_fuzzer.cpp" ] || { echo "fuzz: no target $1" >&2; exit 2; }
      targets="$targets $1"
      shift ;;
  esac
done
if [ -z "$targets" ]; then
  for source in fuzz/*_fuzzer.cpp; do
    name=$(basename "$source" .cpp)
    targets="$targets ${name%_fuzzer}"
  done
fi
parallel=${JOBS:-$(nproc 2>/dev/null || echo 2)}
if [ -z "$jobs" ]; then
  campaigns=$(($(echo $targets | wc -w) * $(echo $arches | wc -w)))
  jobs=$((parallel / campaigns))
fi
[ "$jobs" -ge 1 ] || jobs=1


# The column $2 (2: executions, 3: longest input) of target $1's row.
setting() {
  echo "$settings_table" | awk -v target="$1" -v column="$2" '
    NF == 3 && $1 == target { print $column; found = 1; exit }
    NF == 3 && $1 == "*" { fallback = $column }
    END { if (!found) print fallback }'
}

fixed_runs() {
  base=$(setting "$1" 2)
  [ "$2" = x86_64 ] || base=$((base / 2))
  awk -v base="$base" -v scale="$scale" 'BEGIN { printf "%d", base * scale }'
}

max_len() { setting "$1" 3; }

# The committed corpus a target starts from.
seed_corpus() {
  if [ -d "fuzz/corpus/$1" ]; then echo "fuzz/corpus/$1"; else echo fuzz/corpus/nesting; fi
}

tree_of() {
  if [ "$1" = x86_64 ]; then echo build/fuzz; else echo build/fuzz-i386; fi
}

# Shell functions share their variables with the caller: each one here uses
# names of its own.
build_tree() {
  build_arch=$1
  build_dir=$2
  shift 2
  [ "$build_arch" = x86_64 ] || set -- "$@" -DCMAKE_TOOLCHAIN_FILE=cmake/i386.cmake
  cmake -S . -B "$build_dir" -DAMBREL_BUILD_FUZZ=ON -DAMBREL_BUILD_TESTS=OFF \
    -DAMBREL_BUILD_BENCH=OFF -DAMBREL_WERROR=OFF -DCMAKE_C_COMPILER=clang \
    -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  # shellcheck disable=SC2046
  cmake --build "$build_dir" -j "$parallel" --target $(for t in $targets; do
    printf ' fuzz_%s' "$t"; done) >/dev/null
}

asan_defaults=detect_leaks=1:strict_string_checks=1:check_initialization_order=1
export ASAN_OPTIONS="${ASAN_OPTIONS:-$asan_defaults}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1}"

run_target() {
  run_arch=$1
  run_target=$2
  run_dir=$(tree_of "$run_arch")
  mkdir -p "$run_dir/corpus/$run_target" "$run_dir/artifacts/$run_target" "$run_dir/logs"
  set -- -dict=fuzz/ambrel.dict -max_len="$(max_len "$run_target")" -timeout=20 \
    -rss_limit_mb=2560 -artifact_prefix="$run_dir/artifacts/$run_target/" -print_final_stats=1
  if [ "$mode" = runs ]; then
    set -- "$@" -runs="$(fixed_runs "$run_target" "$run_arch")"
  else
    set -- "$@" -max_total_time="$seconds" -fork="$jobs" -ignore_crashes=1 -ignore_timeouts=1 \
      -ignore_ooms=1
  fi
  "$PWD/$run_dir/fuzz/fuzz_$run_target" "$@" "$run_dir/corpus/$run_target" $(seed_corpus "$run_target") \
    >"$run_dir/logs/$run_target.log" 2>&1
}

# What a finished run found: its executions, and the artifacts it left.
summarise() {
  summary_log=$(tree_of "$1")/logs/$2.log
  executions=$(grep -E '^stat::number_of_executed_units:' "$summary_log" | tail -1 |
    awk '{ print $2 }')
  [ -n "$executions" ] || executions=$(grep -Eo '^#[0-9]+' "$summary_log" | tail -1 | tr -d '#')
  found=$(find "$(tree_of "$1")/artifacts/$2" -type f | wc -l)
  echo "fuzz $2 ($1): ${executions:-?} executions, $found findings (log: $summary_log)"
  [ "$found" -eq 0 ]
}

show_failure() {
  echo "fuzz $2 ($1) stopped with a failure: $3"
  grep -E -A3 '^==== fuzz property broken|^==[0-9]+==ERROR|runtime error' "$3" | head -8
}

status=0
# A tree that does not build fails its runs; the other architecture goes on.
built=""
for arch in $arches; do
  tree=$(tree_of "$arch")
  if build_tree "$arch" "$tree"; then
    built="$built $arch"
    rm -rf "$tree/artifacts"
  else
    echo "fuzz: the build of $tree failed" >&2
    record_result 1 "build of the fuzz targets ($arch)"
    status=1
  fi
done
if [ "$mode" = runs ]; then
  for arch in $built; do
    for target in $targets; do
      echo "== fuzz $target ($arch): $(fixed_runs "$target" "$arch") executions"
      run=0
      if ! run_target "$arch" "$target"; then
        show_failure "$arch" "$target" "$(tree_of "$arch")/logs/$target.log"
        run=1
      fi
      summarise "$arch" "$target" || run=1
      record_result "$run" "fuzz $target ($arch)"
      [ "$run" -eq 0 ] || status=1
    done
  done
else
  echo "== fuzz $targets on $built: $seconds seconds each, $jobs processes each"
  pids=""
  for arch in $built; do
    for target in $targets; do
      run_target "$arch" "$target" &
      pids="$pids $!"
    done
  done
  for pid in $pids; do wait "$pid" || true; done
  for arch in $built; do
    for target in $targets; do
      run=0
      summarise "$arch" "$target" || run=1
      record_result "$run" "fuzz $target ($arch)"
      [ "$run" -eq 0 ] || status=1
    done
  done
fi

if [ "$valgrind" = yes ]; then
  for arch in $built; do
    tree=$(tree_of "$arch")
    if ! build_tree "$arch" "$tree-valgrind" -DAMBREL_FUZZ_SANITIZERS=; then
      echo "fuzz: the build of $tree-valgrind failed" >&2
      record_result 1 "build of the fuzz targets for memcheck ($arch)"
      status=1
      continue
    fi
    for target in $targets; do
      echo "== memcheck over the corpus of $target ($arch)"
      log=$tree/logs/$target.memcheck.log
      # One process over every input of both corpora.
      inputs=$(find "$(seed_corpus "$target")" "$tree/corpus/$target" -type f | sort)
      # shellcheck disable=SC2086
      if ! valgrind -q --error-exitcode=101 --leak-check=full \
        --errors-for-leak-kinds=definite,indirect \
        "$tree-valgrind/fuzz/fuzz_$target" -runs=1 $inputs >"$log" 2>&1; then
        echo "memcheck over the corpus of $target ($arch) failed (memory errors, or an input" \
          "broke a property): $log"
        grep -E '^==[0-9]+== (Invalid|Conditional|Use of|Syscall|Mismatched|[0-9,]+ bytes)' \
          "$log" | head -5
        grep -E -A2 '^==== fuzz property broken' "$log" | head -3
        status=1
        record_result 1 "memcheck over the corpus of $target ($arch)"
      else
        record_result 0 "memcheck over the corpus of $target ($arch)"
      fi
    done
  done
fi

[ "$status" -eq 0 ] || echo "fuzz: findings above; artifacts in build/fuzz*/artifacts/" >&2
exit $status
