#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs the targets.
#
# Short mode, as CI runs it: every target over its seed corpus for a
# bounded time on one core:
#   fuzz/run-fuzzers.sh [SECONDS_EACH] [TARGET...]
#
# Campaign mode: every target until it has done a number of executions or
# for a time, whichever comes first, on several cores (libFuzzer -jobs):
#   fuzz/run-fuzzers.sh --campaign [--runs N] [--time SECONDS_EACH]
#                       [--cores N] [TARGET...]
# (defaults: ten million runs, no time limit, 4 cores). The grown corpus of
# each target is kept in build/fuzz/campaign/corpus/<target>, the logs in
# build/fuzz/campaign/logs/<target>; at the end a table gives, per target,
# the executions, the executions a second, the coverage of the grown corpus
# (edges and features) and the findings. `--minimize DIR` merges the grown
# corpus and the seeds into DIR/<target>, keeping only the inputs that add
# coverage (for fuzz/corpus/).
#
# Either mode fails (non-zero) on any finding: a crash, a sanitizer report,
# a broken property, a leak or a time-out. The findings are kept as
# build/fuzz/findings/<target>-crash-* (run a target on one to see it
# again); the inputs the fuzzer adds never go into the seed corpus in
# fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

all_targets=(config_fuzzer area_walk_fuzzer cdrom_list_fuzzer rewrite_fuzzer
             disk_rewrite_fuzzer)
campaign=0
runs=10000000
seconds_each=0
cores=4
minimize_to=
seconds=30
targets=()
while [ $# -gt 0 ]; do
  case $1 in
    --campaign) campaign=1 ;;
    --runs) runs=$2; shift ;;
    --time) seconds_each=$2; shift ;;
    --cores) cores=$2; shift ;;
    --minimize) minimize_to=$2; shift ;;
    [0-9]*) seconds=$1 ;;
    *) targets+=("$1") ;;
  esac
  shift
done
[ ${#targets[@]} -gt 0 ] || targets=("${all_targets[@]}")

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}" >/dev/null

build=$PWD/build/fuzz
findings=$build/findings
mkdir -p "$findings"
# The real-file-system target writes real files; memory is the fastest
# place for them.
base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
scratch=$(mktemp -d "$base/caps-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export CAPS_FUZZ_DIR=$scratch
# Stacks of allocations are only needed to explain a finding, which a rerun
# of its input shows in full; recording them halves the speed.
export ASAN_OPTIONS=${ASAN_OPTIONS:-malloc_context_size=0}

# The coverage of a corpus: edges and features, as libFuzzer counts them.
coverage_of() {
  local target=$1
  shift
  "$build/fuzz/$target" -runs=0 "$@" 2>&1 |
    sed -n 's/.*INITED cov: \([0-9]*\) ft: \([0-9]*\).*/\1 edges, \2 features/p' |
    tail -1
}

findings_of() {
  local target=$1
  find "$findings" -maxdepth 1 -name "$target-*" -type f | wc -l
}

if [ "$campaign" = 0 ]; then
  rm -rf "$findings"
  mkdir -p "$findings"
  status=0
  for target in "${targets[@]}"; do
    corpus=$build/corpus/$target
    mkdir -p "$corpus"
    log=$build/$target.log
    if "$build/fuzz/$target" -max_total_time="$seconds" -timeout=10 \
         -print_final_stats=1 -artifact_prefix="$findings/$target-" \
         "$corpus" "$PWD/fuzz/corpus/$target" >"$log" 2>&1; then
      result="no finding"
    else
      result="FINDING (see $log and $findings)"
      status=1
    fi
    executions=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
    rate=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log" | tail -1)
    printf '%-20s %10s executions in %ss (%s/s): %s\n' "$target" \
      "${executions:-?}" "$seconds" "${rate:-?}" "$result"
  done
  exit $status
fi

campaign_dir=$build/campaign
echo "campaign: grown corpus in $campaign_dir/corpus/<target>," \
     "logs in $campaign_dir/logs/<target>"
status=0
rows=()
for target in "${targets[@]}"; do
  corpus=$campaign_dir/corpus/$target
  seeds=$PWD/fuzz/corpus/$target
  logs=$campaign_dir/logs/$target
  rm -rf "$logs"
  mkdir -p "$corpus" "$logs"
  rm -f "$findings/$target-"*
  limits=(-runs=$(( (runs + cores - 1) / cores )))
  [ "$seconds_each" = 0 ] || limits+=(-max_total_time="$seconds_each")
  start=$(date +%s)
  # Each job runs to its share of the executions, all on one corpus.
  (cd "$logs" &&
   "$build/fuzz/$target" -jobs="$cores" -workers="$cores" "${limits[@]}" \
     -timeout=10 -print_final_stats=1 -artifact_prefix="$findings/$target-" \
     "$corpus" "$seeds" >/dev/null 2>&1) || true
  elapsed=$(( $(date +%s) - start ))
  [ "$elapsed" -gt 0 ] || elapsed=1
  executions=$(cat "$logs"/fuzz-*.log 2>/dev/null |
               sed -n 's/^stat::number_of_executed_units: *//p' |
               awk '{ n += $1 } END { print n + 0 }')
  found=$(findings_of "$target")
  [ "$found" = 0 ] || status=1
  coverage=$(coverage_of "$target" "$corpus" "$seeds")
  rows+=("$(printf '%-20s %12s %8s %8s  %-30s %s' "$target" "$executions" \
            "$(( executions / elapsed ))" \
            "$(( executions / elapsed / cores ))" "${coverage:-?}" "$found")")
  if [ -n "$minimize_to" ]; then
    rm -rf "${minimize_to:?}/$target"
    mkdir -p "$minimize_to/$target"
    "$build/fuzz/$target" -set_cover_merge=1 "$minimize_to/$target" "$seeds" \
      "$corpus" >/dev/null 2>&1 || true
  fi
done
printf '\n%-20s %12s %8s %8s  %-30s %s\n' target executions exec/s \
  "per core" coverage findings
for row in "${rows[@]}"; do echo "$row"; done
[ "$status" = 0 ] || echo "findings: $findings"
exit $status
