#!/usr/bin/env bash
# A busy board against back-to-back runs: for CAPS_APPEND_SECONDS (20) each,
# two writers append numbered file lines to one listing of the sample board
# while listcaps rewrites that area over and over, and then the listing is
# checked line by line.
#   bench/live-appenders.sh
#
#   open-close  opens the listing, appends a line and closes it, every
#               0.5 ms (a board program that logs each upload)
#   keep-open   opens the listing once and appends a line every 5 ms for the
#               whole time (a writer that keeps it open across every run:
#               what it writes to the former file after a run's last look
#               is lost, the documented limit)
#
# For each it prints the lines appended, and of them the lines missing from
# the listing, those found more than once, and those garbled; then the runs
# that rewrote the listing out of all runs, and the runs that failed with
# their messages. No figure is judged: this is no timed test.
#
# CAPS_BENCH_BUILD     build directory (build/bench)
# CAPS_BENCH_DIR       where the board goes ($TMPDIR or /tmp)
# CAPS_APPEND_SECONDS  how long each writer runs (20)
set -euo pipefail
cd "$(dirname "$0")/.."

build=${CAPS_BENCH_BUILD:-build/bench}
seconds=${CAPS_APPEND_SECONDS:-20}
scratch_base=${CAPS_BENCH_DIR:-${TMPDIR:-/tmp}}

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target listcaps make_area_file appender \
  >/dev/null
listcaps=$PWD/$build/listcaps/listcaps
appender=$PWD/$build/bench/appender

scratch=$(mktemp -d "$scratch_base/caps-appenders-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
fs_type=$(df -T "$scratch" | awk 'NR == 2 { print $2 }')
echo "== $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)," \
     "board on $fs_type ($scratch_base), $seconds s a writer"
printf '%-11s %9s %8s %10s %8s %14s %s\n' writer appended missing \
  duplicated garbled "runs rewrote" "failed runs"

# One writer against the runs, on a fresh copy of the sample board.
bout() {  # mode interval-us tag
  local board=$scratch/$1 listing=files/utils/qzfiles.bbs
  cp -R examples/board/. "$board/"
  (cd "$board" && "$build_abs/listcaps/make_area_file" areas.txt areas.dat)
  local runs=0 rewrote=0
  "$appender" "$1" "$board/$listing" "$2" "$seconds" "$3" >"$board/written" &
  local writer=$!
  local end=$((SECONDS + seconds))
  while ((SECONDS < end)); do
    runs=$((runs + 1))
    if (cd "$board" && "$listcaps" LISTCAPS.CFG 1 >/dev/null 2>>"$board/errors"); then
      rewrote=$((rewrote + 1))
    fi
  done
  wait "$writer"
  local written
  written=$(cat "$board/written")
  read -r missing duplicated garbled < <("$appender" check "$board/$listing" "$3" "$written")
  local failed
  failed=$(sort "$board/errors" | uniq -c | sort -rn | head -3 | \
    awk '{ $1 = $1 "x"; print }' | paste -sd ';' -)
  printf '%-11s %9s %8s %10s %8s %14s %s\n' "$1" "$written" "$missing" \
    "$duplicated" "$garbled" "$rewrote/$runs" "${failed:-none}"
}

build_abs=$PWD/$build
bout open-close 500 A
bout keep-open 5000 B
