#!/usr/bin/env bash
# Runs a Windows program under Wine, headless, in a Wine prefix of the build's own:
#   run-in-wine.sh PREFIX PROGRAM [ARGUMENTS...]
# The prefix is made on first use (once, even when several tests start together). Set
# VELLORAN_WINE_DISPLAY to an X display to give the program one; otherwise it has none.
set -euo pipefail

prefix="$1"
shift

export WINEPREFIX="$prefix"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="   # no offer to install .NET or a browser engine
export DISPLAY="${VELLORAN_WINE_DISPLAY:-}"

mkdir -p "$(dirname "$prefix")"

if [ ! -f "$prefix/system.reg" ]; then
    (
        flock 9
        [ -f "$prefix/system.reg" ] || wineboot -i >/dev/null 2>&1
    ) 9>"$prefix.lock"
fi

exec wine "$@"
