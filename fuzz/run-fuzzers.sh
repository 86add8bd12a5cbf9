#!/usr/bin/env bash
# Builds the fuzz preset (clang, libFuzzer, AddressSanitizer and
# UndefinedBehaviorSanitizer) and runs every target over its seed corpus for
# a bounded time:
#   fuzz/run-fuzzers.sh [SECONDS_EACH] [TARGET...]
# Fails (non-zero) on any finding: a crash, a sanitizer report, a broken
# property, a leak or a time-out. The findings of the last run are kept as
# build/fuzz/findings/<target>-crash-* (run a target on one to see it again);
# the inputs the fuzzer adds go to build/fuzz/corpus, never into the seed
# corpus in fuzz/corpus.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-30}
shift || true
targets=("$@")
[ ${#targets[@]} -gt 0 ] ||
  targets=(config_fuzzer area_walk_fuzzer cdrom_list_fuzzer rewrite_fuzzer)

cmake --preset fuzz >/dev/null
cmake --build --preset fuzz --target "${targets[@]}" >/dev/null

build=$PWD/build/fuzz
findings=$build/findings
rm -rf "$findings"
mkdir -p "$findings"
# The targets write real files; memory is the fastest place for them.
base=/tmp
[ -d /dev/shm ] && [ -w /dev/shm ] && base=/dev/shm
scratch=$(mktemp -d "$base/caps-fuzz-run-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
export CAPS_FUZZ_DIR=$scratch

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
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -1)
  printf '%-20s %12s executions in %ss: %s\n' "$target" "${runs:-?}" \
    "$seconds" "$result"
done
exit $status
