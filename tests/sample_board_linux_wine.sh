#!/usr/bin/env bash
# Runs the sample board and the sample CD-ROM areas with the Linux programs
# and with the Windows programs under Wine, each on its own copy, and checks
# that both leave the same files byte for byte (listings, backups,
# delbak.bat) and show the same final screen and messages, line ends aside;
# then that Wine's cmd runs the delbak.bat. The DOS sample board runs too,
# its drives C: and D: mapped to the same directories on both systems: the
# files it leaves, the final screens and the exit statuses must agree (its
# messages name the paths the drive map made, with each system's
# separator).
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
  cp -R "$root/examples/board" "$root/examples/cdrom" "$root/examples/dosboard" \
    "$scratch/$system/"
  cp "$build/examples/board/areas.dat" "$scratch/$system/board/"
  "$linux_build/listcaps/make_area_file" "$scratch/$system/dosboard/areas.txt" \
    "$scratch/$system/dosboard/c/BBS/AREAS.DAT"
}

run_all() {
  local system=$1
  run "$system" listcaps board rewrite LISTCAPS.CFG
  run "$system" listcaps board delbak LISTCAPS.CFG D
  run "$system" disccaps cdrom rewrite DISCCAPS.CFG
  local drives=(--drive C:=c --drive D:=d)
  run "$system" listcaps dosboard rewrite "${drives[@]}" LISTCAPS.CFG R
  run "$system" listcaps dosboard delbak "${drives[@]}" LISTCAPS.CFG D
  run "$system" disccaps dosboard discs "${drives[@]}" DISCCAPS.CFG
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
# delbak.bat runs where the board's drives are: on Linux it keeps the
# board's text; on Windows, where it runs on this machine, a drive the map
# translates is written as the directory it stands for.
expect_delbak() {
  local system=$1 expected=$2 file="$scratch/$1/dosboard/delbak.bat"
  if ! diff <(printf '%s' "$expected") <(tr -d '\r' <"$file"); then
    echo "$system: the DOS board's delbak.bat differs"
    failed=1
  fi
  rm -f "$file"
}
expect_delbak linux '@ECHO OFF
del C:\BBS\FILES\UTILS\qzfiles.bak
del c:\bbs\files\games\qzfiles.bak
del C:\BBS\FILES\NEW\qzfiles.bak
'
expect_delbak wine '@ECHO OFF
del c\BBS\FILES\UTILS\qzfiles.bak
del c\BBS\FILES\GAMES\qzfiles.bak
del c\BBS\FILES\NEW\qzfiles.bak
'
# The files on disk, byte for byte: listings, backups and delbak.bat.
if ! diff -r "$scratch/linux" "$scratch/wine"; then
  echo "the two systems left different files"
  failed=1
fi
# A stderr line ends with the system's own words for why ("No such file or
# directory" here, "File not found" there): the lines are compared up to
# their reason.
up_to_reason() { tr -d '\r' | awk -F': ' 'NF > 2 { print $1 ": " $2; next } { print }'; }
# The final screens and messages, line ends aside; the exit statuses.
for result in board.rewrite board.delbak cdrom.rewrite; do
  for part in status out err; do
    linux="$scratch/linux.$result.$part"
    wine="$scratch/wine.$result.$part"
    if [ "$part" = err ]; then
      same() { diff <(up_to_reason <"$linux") <(up_to_reason <"$wine"); }
    else
      same() { diff "$linux" <(tr -d '\r' <"$wine"); }
    fi
    if ! same; then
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
for result in dosboard.rewrite dosboard.delbak dosboard.discs; do
  for part in status out; do
    if ! diff "$scratch/linux.$result.$part" \
         <(tr -d '\r' <"$scratch/wine.$result.$part"); then
      echo "$result: the $part differs"
      failed=1
    fi
  done
done
# delbak.bat run by the interpreter it is for deletes every backup it names
# (a / in a path would be read as a switch there, and the backup kept).
board="$scratch/wine/board"
backups=$(cd "$board" && ls files/*/qzfiles.bak)
[ -n "$backups" ] || { echo "the rewrite left no backups to delete"; failed=1; }
(cd "$board" && "${wine_run[@]}" cmd /c delbak.bat) >"$scratch/cmd.out" 2>&1 ||
  true
for backup in $backups; do
  if [ -e "$board/$backup" ]; then
    echo "delbak.bat under Wine's cmd left $backup: $(tr -d '\r' <"$scratch/cmd.out")"
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "the sample board runs alike on Linux and under Wine"
exit "$failed"
