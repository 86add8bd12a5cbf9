#!/usr/bin/env bash
# Runs the sample board and the sample CD-ROM areas with the Linux programs
# and with the Windows programs under Wine, each on its own copy, and checks
# that both leave the same files byte for byte (listings, backups,
# delbak.bat) and show the same final screen and messages, line ends aside.
#   tests/sample_board_linux_wine.sh LINUX_BUILD_DIR WINDOWS_BUILD_DIR
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
linux_build="$(cd "$1" && pwd)"
windows_build="$(cd "$2" && pwd)"
wine_run=("$root/cmake/wine-run" "$windows_build/wine-prefix")

scratch="$(mktemp -d "${TMPDIR:-/tmp}/caps-linux-wine-XXXXXX")"
trap 'rm -rf "$scratch"' EXIT

# One run of a program in a copy: its exit status, final screen and
# messages go to $scratch/<system>.<copy>.<step>.{status,out,err}.
run() {
  local system=$1 program=$2 copy=$3 step=$4
  shift 4
  local dir="$scratch/$system/$copy" result="$scratch/$system.$copy.$step"
  local status=0
  if [ "$system" = linux ]; then
    (cd "$dir" && "$linux_build/$program/$program" "$@") \
      >"$result.out" 2>"$result.err" </dev/null || status=$?
  else
    (cd "$dir" && "${wine_run[@]}" "$windows_build/$program/$program.exe" "$@") \
      >"$result.out" 2>"$result.err" </dev/null || status=$?
  fi
  echo "$status" >"$result.status"
}

prepare() {
  local system=$1 build=$2
  rm -rf "$scratch/$system"
  mkdir -p "$scratch/$system"
  cp -R "$root/examples/board" "$root/examples/cdrom" "$scratch/$system/"
  cp "$build/examples/board/areas.dat" "$scratch/$system/board/"
}

run_all() {
  local system=$1
  run "$system" listcaps board rewrite LISTCAPS.CFG
  run "$system" listcaps board delbak LISTCAPS.CFG D
  run "$system" disccaps cdrom rewrite DISCCAPS.CFG
}

minute() { date +%Y%m%d%H%M; }

# The headers carry the minute of the run, so both systems must run within
# one minute; Wine is started once beforehand, as its first start is slow.
"${wine_run[@]}" "$windows_build/listcaps/listcaps.exe" --version >/dev/null
for attempt in 1 2 3; do
  prepare linux "$linux_build"
  prepare wine "$windows_build"
  before=$(minute)
  run_all linux
  run_all wine
  [ "$before" = "$(minute)" ] && break
  [ "$attempt" = 3 ] && { echo "the runs never fitted in one minute"; exit 1; }
done

failed=0
# The files on disk, byte for byte: listings, backups and delbak.bat.
if ! diff -r "$scratch/linux" "$scratch/wine"; then
  echo "the two systems left different files"
  failed=1
fi
# The final screens and messages, line ends aside; the exit statuses.
for result in board.rewrite board.delbak cdrom.rewrite; do
  for part in status out err; do
    linux="$scratch/linux.$result.$part"
    wine="$scratch/wine.$result.$part"
    if ! diff "$linux" <(tr -d '\r' <"$wine"); then
      echo "$result: the $part differs"
      failed=1
    fi
    if [ "$part" != status ] &&
       [ "$(grep -c $'\r$' "$wine")" != "$(wc -l <"$wine")" ]; then
      echo "$result: a line of the Windows $part does not end in CR LF"
      failed=1
    fi
  done
done
[ "$failed" = 0 ] && echo "the sample board runs alike on Linux and under Wine"
exit "$failed"
