#!/usr/bin/env bash
# Shows that the fuzz targets bite: plants each deliberate fault, one at a
# time, in a scratch copy of the tree (never in this one), builds the fuzz
# targets there, and runs the targets meant to catch it from the checked-in
# corpus (fuzz/corpus/<target>), once per seed, until the first finding or
# the time limit. Prints which target caught each fault, after how many
# seconds for each seed, and the median.
#   fuzz/plant-faults.sh [--seeds N] [--limit SECONDS] [FAULT...]
# (defaults: 5 seeds, 60 s). Fails when a fault that could be planted was
# not caught within the limit by the median seed.
set -euo pipefail
cd "$(dirname "$0")/.."
source_tree=$PWD

seeds=5
limit=60
wanted=()
while [ $# -gt 0 ]; do
  case $1 in
    --seeds) seeds=$2; shift ;;
    --limit) limit=$2; shift ;;
    *) wanted+=("$1") ;;
  esac
  shift
done

# Each fault: its name, the file, a Perl pattern of the code it replaces
# (the first match only), the replacement, and the targets to try, in
# order.
names=() files=() patterns=() replacements=() target_lists=()
fault() {
  names+=("$1") files+=("$2") patterns+=("$3") replacements+=("$4")
  target_lists+=("$5")
}
fault thousands-grouping core/number_grouping.cc \
  'after % 3 == 0' 'i % 3 == 0' \
  "rewrite_fuzzer area_walk_fuzzer disk_rewrite_fuzzer"
fault unchanged-check-skipped core/listing_rewrite.cc \
  'if \(!unchanged && \(now\.size < read_size_ \|\| !prefix_unchanged\(\)\)\) \{' \
  'if (false) {' \
  "rewrite_fuzzer"
fault comment-lines-as-areas disccaps/cdrom_area_list.cc \
  '\.front\(\) == kCommentMark' '.front() == kCommentMark && false' \
  "cdrom_list_fuzzer"
fault last-line-without-end-dropped core/listing_rewrite.cc \
  'filter\.offer\(text, ended, reader\.line_continues\(\), 0, 0, false\);' \
  "filter.offer(text, ended, reader.line_continues(), 0, 0, false); if (!ended && !reader.line_continues()) verdict = OldHeaderFilter::Verdict::kTaken;" \
  "rewrite_fuzzer disk_rewrite_fuzzer area_walk_fuzzer"
fault total-bytes-miscounted core/listing_lines.cc \
  'kSizeFieldColumn - 1 \+ kSizeFieldWidth;' \
  'kSizeFieldColumn - 2 + kSizeFieldWidth;' \
  "rewrite_fuzzer area_walk_fuzzer disk_rewrite_fuzzer"
fault carry-skipped core/listing_rewrite.cc \
  'for \(int round = 0; round < kCarryRounds; \+\+round\) \{' \
  'for (int round = 0; round < 0; ++round) {' \
  "rewrite_fuzzer"
fault row-break-left core/header_fields.cc \
  'out\.push_back\(is_row_breaking\(c\) \? . . : c\);' \
  'out.push_back(c);' \
  "rewrite_fuzzer area_walk_fuzzer"
fault continuation-lines-dropped-again core/old_headers.cc \
  '  if \(held_\.empty\(\) &&' \
  "  if (!text.empty() && text.front() == ' ') return Verdict::kTaken; if (held_.empty() &&" \
  "rewrite_fuzzer area_walk_fuzzer disk_rewrite_fuzzer"
fault mode-not-carried core/listing_rewrite.cc \
  'if \(carry_settings\(\*former, \*temporary_, listing_named\(\)\)\) return true;' \
  'if (former) return true;' \
  "rewrite_fuzzer"

scratch=$(mktemp -d /tmp/caps-faults-XXXXXX)
trap 'rm -rf "$scratch"' EXIT
git ls-files -z | (cd "$source_tree" && xargs -0 cp --parents -t "$scratch")
export CAPS_FUZZ_DIR=$scratch/run
export ASAN_OPTIONS=malloc_context_size=0
mkdir -p "$CAPS_FUZZ_DIR"
echo "scratch copy: $scratch"
# A planted fault may leave a name unused: warnings are no errors there.
(cd "$scratch" && cmake --preset fuzz -DCAPS_WERROR=OFF >/dev/null &&
 cmake --build --preset fuzz >/dev/null)

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# Seconds until the target's first finding from the seed corpus, or the
# limit and "-" when it found nothing.
time_to_catch() {
  local target=$1 seed=$2 work
  work=$(mktemp -d "$scratch/work-XXXXXX")
  local start end
  start=$(date +%s.%N)
  if "$scratch/build/fuzz/fuzz/$target" -seed="$seed" -max_total_time="$limit" \
       -timeout=10 -artifact_prefix="$work/" "$work" \
       "$scratch/fuzz/corpus/$target" >"$work/log" 2>&1; then
    echo "-"
  else
    end=$(date +%s.%N)
    awk -v s="$start" -v e="$end" 'BEGIN { printf "%.1f\n", e - s }'
  fi
  rm -rf "$work"
}

status=0
rows=()
for i in "${!names[@]}"; do
  name=${names[$i]} file=${files[$i]} pattern=${patterns[$i]}
  replacement=${replacements[$i]} targets=${target_lists[$i]}
  if [ ${#wanted[@]} -gt 0 ] && [[ ! " ${wanted[*]} " == *" $name "* ]]; then
    continue
  fi
  original=$scratch/$file.original
  cp "$scratch/$file" "$original"
  PATTERN=$pattern REPLACEMENT=$replacement perl -0pi -e \
    's/$ENV{PATTERN}/$ENV{REPLACEMENT}/ or exit 1' "$scratch/$file" ||
    true
  if cmp -s "$scratch/$file" "$original"; then
    rows+=("$(printf '%-32s %-20s %s' "$name" "-" "not planted: its code is not on this tree")")
    rm -f "$original"
    continue
  fi
  (cd "$scratch" && cmake --build --preset fuzz >/dev/null)
  caught_by=
  times=()
  for target in $targets; do
    times=()
    for seed in $(seq 1 "$seeds"); do
      times+=("$(time_to_catch "$target" "$seed")")
    done
    caught=$(printf '%s\n' "${times[@]}" | grep -cv '^-$' || true)
    if [ "$caught" -gt $((seeds / 2)) ]; then
      caught_by=$target
      break
    fi
  done
  if [ -n "$caught_by" ]; then
    med=$(printf '%s\n' "${times[@]}" | sed "s/^-$/$limit/" | median)
    rows+=("$(printf '%-32s %-20s %-34s median %ss' "$name" "$caught_by" "${times[*]}" "$med")")
  else
    rows+=("$(printf '%-32s %-20s %s' "$name" "NONE" "not caught within ${limit}s by $targets")")
    status=1
  fi
  cp "$original" "$scratch/$file"
  rm -f "$original"
done
(cd "$scratch" && cmake --build --preset fuzz >/dev/null) || true

printf '\n%-32s %-20s %-34s %s\n' fault "caught by" "seconds to catch, per seed" ""
for row in "${rows[@]}"; do echo "$row"; done
exit $status
