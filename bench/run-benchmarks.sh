#!/usr/bin/env bash
# Builds the benchmarks (Release) and prints, in one run, the rewrite against
# its floor: what the job needs at the least, done by the standard tools one
# after the other.
#   bench/run-benchmarks.sh
#
#   hard-link order   ours: the rewrite of qzfiles.bbs with a linked backup
#                     floor: mv L B; cat B > /dev/null; cat B > N; sync N
#                     (the backup, the count pass, the copy pass, the flush)
#   copy order        ours: the rewrite of a listing that is a symbolic link
#                     (its backup is a copy, as on FAT)
#                     floor: cp L B; sync B; cat B > /dev/null; cat B > N;
#                     sync N
#   board             ours: LISTCAPS over every area of the board, backups
#                     already there (the nightly run)
#                     floor: cp -R of the listings into a tree made
#                     beforehand, then sync of each copy
#   memory            the peak resident memory of one rewrite of a 1 GB
#                     listing with one line of 300 MB next to that of a 1 MB
#                     listing, each in a process of its own (no floor: the
#                     two should be within 1 MiB of each other)
#
# Each figure is the median of several runs, ours and the floor's taken in
# turn; before each run the files are put back and everything is synced, so
# that no run pays for the writeback of another. Wall times are measured here
# around the whole processes, ours as the tools'; processor time and peak
# resident memory are those of our process. Figures are not judged: the
# script fails only when something does not build or a run fails.
#
# CAPS_BENCH_BUILD       build directory (build/bench)
# CAPS_BENCH_DIR         where the scratch files go ($TMPDIR or /tmp)
# CAPS_BENCH_ALLOW_TMPFS 1 to run on tmpfs anyway, where a flush costs
#                        nothing and the floor means little
# CAPS_BENCH_SIZES       listing sizes in file lines ("100000 1000000")
# CAPS_BENCH_DESCRIBED   sizes in lines of the listings whose every file
#                        line has three lines of description under it
#                        ("1000000")
# CAPS_BENCH_AREAS       areas and file lines of the board ("10000 50")
# CAPS_BENCH_RUNS        runs per figure (5)
# CAPS_BENCH_MEMORY      the large listing, its long line and the small
#                        listing of the memory figure, in MB ("1024 300 1")
set -euo pipefail
cd "$(dirname "$0")/.."

build=${CAPS_BENCH_BUILD:-build/bench}
sizes=${CAPS_BENCH_SIZES:-100000 1000000}
described_sizes=${CAPS_BENCH_DESCRIBED-1000000}
read -r areas area_lines <<<"${CAPS_BENCH_AREAS:-10000 50}"
runs=${CAPS_BENCH_RUNS:-5}
read -r large_mb long_mb small_mb <<<"${CAPS_BENCH_MEMORY:-1024 300 1}"
scratch_base=${CAPS_BENCH_DIR:-${TMPDIR:-/tmp}}

fs_type=$(df -T "$scratch_base" | awk 'NR == 2 { print $2 }')
echo "== $(nproc) processors, load $(cut -d' ' -f1-3 /proc/loadavg)," \
     "scratch on $fs_type ($scratch_base), median of $runs runs"
if [[ $fs_type == tmpfs && ${CAPS_BENCH_ALLOW_TMPFS:-0} != 1 ]]; then
  echo "the scratch directory is on tmpfs, where a flush costs nothing;" \
       "set CAPS_BENCH_DIR to a directory on a disk (or CAPS_BENCH_ALLOW_TMPFS=1)" >&2
  exit 2
fi

cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j4 --target rewrite_bench scale_bench memory_bench \
  >/dev/null
rewrite_bench=$PWD/$build/bench/rewrite_bench
scale_bench=$PWD/$build/bench/scale_bench
memory_bench=$PWD/$build/bench/memory_bench

scratch=$(mktemp -d "$scratch_base/caps-bench-XXXXXX")
trap 'rm -rf "$scratch"' EXIT

now() { echo "$EPOCHREALTIME"; }
elapsed() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.4f", b - a }'; }
median() { sort -g | awk '{ v[NR] = $1 } END {
  if (NR % 2) print v[(NR + 1) / 2]; else printf "%.4f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# The figures of one comparison, from files of one number a line.
report() {  # label ours-file floor-file user-file system-file rss-file
  local ours floor
  ours=$(median <"$2")
  floor=$(median <"$3")
  awk -v label="$1" -v ours="$ours" -v floor="$floor" \
      -v user="$(median <"$4")" -v sys="$(median <"$5")" \
      -v rss="$(median <"$6")" 'BEGIN {
    printf "  %-24s %8.4f s  floor %8.4f s  %5.2f x floor  cpu %.3f user %.3f system  peak %d KiB\n",
      label, ours, floor, ours / floor, user, sys, rss }'
}

# Runs ours (a command printing "user system peak_kib") and appends its wall
# time and figures to the files of the comparison in $work.
time_ours() {
  local start end figures
  start=$(now)
  figures=$("$@")
  end=$(now)
  elapsed "$start" "$end" >>"$work/ours"
  read -r user sys rss <<<"$figures"
  echo "$user" >>"$work/user"
  echo "$sys" >>"$work/sys"
  echo "$rss" >>"$work/rss"
}

time_floor() {
  local start end
  start=$(now)
  "$@"
  end=$(now)
  elapsed "$start" "$end" >>"$work/floor"
}

new_comparison() {
  work=$scratch/figures
  rm -rf "$work"
  mkdir "$work"
}

# ---- one listing, both orders ------------------------------------------
linked_floor() {
  mv qzfiles.bbs qzfiles.bak
  cat qzfiles.bak >/dev/null
  cat qzfiles.bak >qzfiles.new
  sync qzfiles.new
}

copied_floor() {
  cp qzfiles.bbs qzfiles.bak
  sync qzfiles.bak
  cat qzfiles.bak >/dev/null
  cat qzfiles.bak >qzfiles.new
  sync qzfiles.new
}

# Puts the listing back as the order wants it: a file of its own, or a
# symbolic link to one.
reset_listing() {  # order
  rm -f qzfiles.bbs qzfiles.bak qzfiles.new data.bbs .qzfiles.bbs.rewrite-*
  if [[ $1 == link ]]; then
    cp master.bbs qzfiles.bbs
  else
    cp master.bbs data.bbs
    ln -s data.bbs qzfiles.bbs
  fi
  sync
}

compare_listing() {  # lines order [label]
  local lines=$1 order=$2 floor=linked_floor run kind=${3:-lines}
  [[ $order == copy ]] && floor=copied_floor
  new_comparison
  for ((run = 0; run < runs; ++run)); do
    # Taken in turn, and which goes first alternates.
    if ((run % 2 == 0)); then
      reset_listing "$order"
      time_ours "$rewrite_bench" rewrite "$PWD" "$lines"
      reset_listing "$order"
      time_floor "$floor"
    else
      reset_listing "$order"
      time_floor "$floor"
      reset_listing "$order"
      time_ours "$rewrite_bench" rewrite "$PWD" "$lines"
    fi
  done
  local label="$order order, $(printf "%'d" "$lines") $kind"
  report "$label" "$work/ours" "$work/floor" "$work/user" "$work/sys" "$work/rss"
}

status=0
for lines in $sizes; do
  mkdir "$scratch/listing"
  cd "$scratch/listing"
  bytes=$("$rewrite_bench" write master.bbs "$lines") || status=1
  echo "listing of $(printf "%'d" "$lines") file lines," \
       "$(printf "%'d" "$bytes") bytes"
  compare_listing "$lines" link || status=1
  compare_listing "$lines" copy || status=1
  cd - >/dev/null
  rm -rf "$scratch/listing"
done

# Every line is kept, the descriptions under the file lines too.
for lines in $described_sizes; do
  mkdir "$scratch/listing"
  cd "$scratch/listing"
  bytes=$("$rewrite_bench" write-described master.bbs "$lines") || status=1
  echo "listing of $(printf "%'d" "$lines") lines, a file line and three" \
       "of its description each, $(printf "%'d" "$bytes") bytes"
  compare_listing "$lines" link "described lines" || status=1
  compare_listing "$lines" copy "described lines" || status=1
  cd - >/dev/null
  rm -rf "$scratch/listing"
done

# ---- the board ------------------------------------------------------------
board_floor() {
  cp -R files/. copy/
  sync "${copies[@]}"
}

reset_copies() {
  rm -rf copy
  mkdir copy "${copy_directories[@]}"
  sync
}

mkdir "$scratch/board"
cd "$scratch/board"
bytes=$("$scale_bench" build "$PWD" "$areas" "$area_lines") || status=1
echo "board of $(printf "%'d" "$areas") areas of $area_lines file lines," \
     "$(printf "%'d" "$bytes") bytes of listings"
copies=()
copy_directories=()
for ((number = 1; number <= areas; ++number)); do
  printf -v directory "copy/a%05d" "$number"
  copy_directories+=("$directory")
  copies+=("$directory/qzfiles.bbs")
done
# The first run makes the backups, as every later night finds them.
"$scale_bench" run "$PWD" >/dev/null || status=1
new_comparison
for ((run = 0; run < runs; ++run)); do
  if ((run % 2 == 0)); then
    sync
    time_ours "$scale_bench" run "$PWD"
    reset_copies
    time_floor board_floor
  else
    reset_copies
    time_floor board_floor
    sync
    time_ours "$scale_bench" run "$PWD"
  fi
done
report "board, all areas" "$work/ours" "$work/floor" "$work/user" "$work/sys" "$work/rss"
cd - >/dev/null

# ---- memory -----------------------------------------------------------------
CAPS_BENCH_DIR=$scratch "$memory_bench" "$large_mb" "$long_mb" "$small_mb" ||
  status=1
exit $status
