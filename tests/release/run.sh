#!/usr/bin/env bash
# make test-release: every release file tested as installed, then made again and compared.
#
#   run.sh BUILD_DIR WINDOWS_BUILD_DIR DIST_DIR
set -uo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$1" windows_build="$2" dist="$3"
version="$(sed -n 's/^#define VELLORAN_VERSION_TEXT *"\(.*\)"$/\1/p' "$build/generated/VelloranVersion.h")"

total_passed=0
total_failed=0
failed_parts=()

run_part()
{
    local part=$1
    shift
    echo "== $part"
    local log
    log="$(mktemp)"
    bash "$here/$part.sh" "$@" 2>&1 | tee "$log"
    local status=${PIPESTATUS[0]}
    local counts
    counts="$(tail -n 1 "$log" | sed -n 's/.*: \([0-9]*\) passed, \([0-9]*\) failed$/\1 \2/p')"
    rm -f "$log"
    if [ -n "$counts" ]; then
        total_passed=$((total_passed + ${counts% *}))
        total_failed=$((total_failed + ${counts#* }))
    else
        total_failed=$((total_failed + 1))
    fi
    [ "$status" -eq 0 ] || failed_parts+=("$part")
}

run_part windows-installer "$windows_build" "$dist" "$version" "$build/screenshots"
run_part debian-package "$build" "$dist" "$version"
run_part linux-archive "$build" "$dist" "$version"
run_part reproducible "$build" "$windows_build" "$dist" "$version"

[ ${#failed_parts[@]} -eq 0 ] || echo "failed: ${failed_parts[*]}"
echo "release: $total_passed passed, $total_failed failed"
[ "$total_failed" -eq 0 ] && [ ${#failed_parts[@]} -eq 0 ]
