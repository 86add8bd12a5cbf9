#!/usr/bin/env bash
# Builds the programs, copies the sample board to a scratch directory, runs
# listcaps there over every area, and shows one rewritten listing as UTF-8.
#   examples/run-listcaps.sh [listing to show, relative to the board]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CAPS_BUILD_DIR:-$root/build/example}"
shown="${1:-files/utils/qzfiles.bbs}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCAPS_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target listcaps make_area_file >/dev/null

board="$(mktemp -d "${TMPDIR:-/tmp}/listcaps-board-XXXXXX")"
cp -R "$root/examples/board/." "$board/"
cd "$board"
"$build/listcaps/make_area_file" areas.txt areas.dat

status=0
"$build/listcaps/listcaps" LISTCAPS.CFG || status=$?

echo
echo "=== $shown, code page 437 shown as UTF-8 ==="
iconv -f CP437 -t UTF-8 "$shown" | tr -d '\r'
echo "=== the board is in $board; listcaps exited with $status ==="
exit "$status"
