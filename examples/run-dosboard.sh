#!/usr/bin/env bash
# Builds the programs, copies the DOS sample board to a scratch directory,
# makes its area definition file, shows what a run would do, runs listcaps
# (CD-ROM areas included) and disccaps there with the board's drives C: and
# D: mapped to its directories c/ and d/, and shows one rewritten listing as
# UTF-8.
#   examples/run-dosboard.sh [listing to show, relative to the board]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CAPS_BUILD_DIR:-$root/build/example}"
shown="${1:-c/BBS/FILES/UTILS/QZFILES.BBS}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCAPS_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target listcaps disccaps make_area_file >/dev/null

board="$(mktemp -d "${TMPDIR:-/tmp}/dosboard-XXXXXX")"
cp -R "$root/examples/dosboard/." "$board/"
cd "$board"
"$build/listcaps/make_area_file" areas.txt c/BBS/AREAS.DAT

drives=(--drive C:=c --drive D:=d)
echo "=== listcaps --dry-run: what the run will do ==="
"$build/listcaps/listcaps" "${drives[@]}" --dry-run LISTCAPS.CFG R || true
status=0
"$build/listcaps/listcaps" "${drives[@]}" LISTCAPS.CFG R || status=$?
"$build/disccaps/disccaps" "${drives[@]}" DISCCAPS.CFG || status=$?

echo
echo "=== $shown, code page 437 shown as UTF-8 ==="
iconv -f CP437 -t UTF-8 "$shown" | tr -d '\r'
echo "=== the board is in $board; the last program exited with $status ==="
exit "$status"
