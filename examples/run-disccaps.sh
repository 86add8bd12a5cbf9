#!/usr/bin/env bash
# Builds the programs, copies the sample CD-ROM areas to a scratch directory,
# runs disccaps there over the CD-ROM area list, and shows one rewritten
# listing as UTF-8.
#   examples/run-disccaps.sh [listing to show, relative to the sample]
set -euo pipefail

root="$(cd "$(dirname "$0")/.." && pwd)"
build="${CAPS_BUILD_DIR:-$root/build/example}"
shown="${1:-disc1/utils.bbs}"

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCAPS_TESTS=OFF >/dev/null
cmake --build "$build" -j4 --target disccaps >/dev/null

board="$(mktemp -d "${TMPDIR:-/tmp}/disccaps-board-XXXXXX")"
cp -R "$root/examples/cdrom/." "$board/"
# The list's paths are relative to the directory the run starts in.
cd "$board"

status=0
"$build/disccaps/disccaps" DISCCAPS.CFG || status=$?

echo
echo "=== $shown, code page 437 shown as UTF-8 ==="
iconv -f CP437 -t UTF-8 "$shown" | tr -d '\r'
echo "=== the sample is in $board; disccaps exited with $status ==="
echo "=== qzfiles.bak there holds the former disc2/clipart.bbs ==="
exit "$status"
