#!/usr/bin/env bash
# Opens the Windows VST2 module's editor under Wine on a private Xvfb display and saves a PNG:
#   editor-screenshot.sh RUN_IN_WINE WINE_PREFIX SHOT_PROGRAM MODULE OUT.png
set -euo pipefail

run_in_wine="$1" prefix="$2" program="$3" module="$4" out="$5"
here="$(cd "$(dirname "$0")" && pwd)"

mkdir -p "$(dirname "$out")"
bmp="${out%.png}.bmp"
rm -f "$bmp" "$out"

# A display of our own even when the caller has one, so nothing else shows in the picture.
env -u DISPLAY bash "$here/../hosts/run-with-display.sh" \
    bash -c 'VELLORAN_WINE_DISPLAY="$DISPLAY" exec bash "$0" "$1" "$2" "Z:$3" "Z:$4"' \
    "$run_in_wine" "$prefix" "$program" "$module" "$bmp"

convert "$bmp" "$out"
rm -f "$bmp"
echo "screenshot: $out"
