#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints their figures:
#   bench/run-benchmarks.sh
# the rewrite of one listing of 1,000, 100,000 and 1,000,000 file lines (each
# size in a process of its own, so that each peak memory is its own), then
# LISTCAPS over a board of 10,000 areas of 50 file lines. Figures are not
# judged: the script fails only when something does not build or a benchmark
# finds that the program did not do its work.
#
# CAPS_BENCH_BUILD   build directory (build/bench)
# CAPS_BENCH_DIR     where the scratch files go ($TMPDIR or /tmp); the
#                    figures are those of that directory's file system
# CAPS_BENCH_SIZES   listing sizes ("1000 100000 1000000")
# CAPS_BENCH_AREAS   areas and lines of the board ("10000 50")
set -euo pipefail
cd "$(dirname "$0")/.."

build=${CAPS_BENCH_BUILD:-build/bench}
sizes=${CAPS_BENCH_SIZES:-1000 100000 1000000}
board=${CAPS_BENCH_AREAS:-10000 50}
scratch=${CAPS_BENCH_DIR:-${TMPDIR:-/tmp}}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target rewrite_bench scale_bench >/dev/null

echo "== $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)," \
     "scratch on $(df -T "$scratch" | awk 'NR == 2 { print $2 }')" \
     "($scratch)"
status=0
for lines in $sizes; do
  "$build/bench/rewrite_bench" "$lines" || status=1
done
# shellcheck disable=SC2086  # two numbers
"$build/bench/scale_bench" $board || status=1
exit $status
