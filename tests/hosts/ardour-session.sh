#!/usr/bin/env bash
# Ardour's headless session host on the VST3 module: a program change, then save and reopen.
#
#   ardour-session.sh BUNDLE     BUNDLE is the built Velloran.vst3
#
# One ardour7-lua run creates a session on the dummy audio backend, adds a track with Velloran,
# loads the preset "Hello Planet!" (Ardour's entry for factory program 3), lets the engine run and
# saves; a second, fresh run loads the session again and saves it once more. Both read
# Population, Output Wet and P0_Pitch Shift through Ardour's parameter controls and expect
# program 3's values, and each saved session file must hold what the plug-in holds, for every
# parameter.
set -euo pipefail

bundle=${1:?usage: ardour-session.sh BUNDLE}
script_dir=$(cd "$(dirname "$0")" && pwd)

# JUCE inside the module opens an X display even with no editor (":0.0" when DISPLAY is unset),
# and Xlib ends the whole host when that server goes away; a private display keeps the run ours.
if [ -z "${DISPLAY:-}" ]; then
    exec bash "$script_dir/run-with-display.sh" bash "$0" "$@"
fi

if [ ! -d "$bundle" ]; then
    echo "no VST3 bundle at $bundle"
    exit 1
fi

lua_host=""
for candidate in ardour8-lua ardour7-lua; do
    if command -v "$candidate" > /dev/null; then
        lua_host=$(command -v "$candidate")
        break
    fi
done

scanner=""
for dir in /usr/lib/ardour*/ /usr/lib/*/ardour*/; do
    if [ -x "${dir}ardour-vst3-scanner" ]; then
        scanner="${dir}ardour-vst3-scanner"
        library_dir="$dir"
    fi
done

if [ -z "$lua_host" ] || [ -z "$scanner" ]; then
    echo "ardour7-lua or ardour-vst3-scanner is missing (tools/install-deps.sh installs Ardour)"
    exit 1
fi

# Everything Ardour writes (configuration, plug-in cache, the session) stays in a throw-away HOME,
# whose ~/.vst3 holds only the module under test.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

home="$work/home"
mkdir -p "$home/.vst3"
cp -R "$bundle" "$home/.vst3/Velloran.vst3"

# Ardour takes its cache entry as current only when it is newer than the module, to the second;
# dating the copy a minute back keeps a scan in the same second as the copy from looking stale.
find "$home/.vst3" -exec touch -h -d "@$(( $(date +%s) - 60 ))" {} +

ardour_env=(env -u XDG_CONFIG_HOME -u XDG_CACHE_HOME -u XDG_DATA_HOME HOME="$home")

failures=0
pass() { echo "  ok: $*"; }
fail() { echo "  FAILED: $*"; failures=$((failures + 1)); }

# A headless Ardour only reads its plug-in cache; the scanner is the step that fills it (the GUI
# runs the same program when it looks for new plug-ins).
echo "$scanner on the bundle"
if "${ardour_env[@]}" LD_LIBRARY_PATH="$library_dir${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}" \
       timeout 60 "$scanner" -f "$home/.vst3/Velloran.vst3" > "$work/scan.log" 2>&1; then
    pass "scanned into Ardour's cache"
else
    sed 's/^/  | /' "$work/scan.log"
    fail "the scanner failed"
fi

session_folder="$work/session"
session_name="crowd"

run_phase()
{
    local phase=$1
    local log="$work/$phase.log"
    local status=0

    echo "$lua_host: $phase"
    # Line-buffered, so the log is complete even if the host dies.
    "${ardour_env[@]}" timeout 60 stdbuf -oL -eL \
        "$lua_host" "$script_dir/ardour-session.lua" "$phase" "$session_folder" "$session_name" \
        > "$log" 2>&1 < /dev/null || status=$?

    # Ardour's Lua plug-ins and its call-slot chatter are noise here.
    grep -vE "direct dispatch of call slot|Falling back to Reasonable Synth|Butler drops pool trash" "$log" \
        | sed 's/^/  | /'

    if [ "$status" -ne 0 ]; then
        fail "$phase: exit status $status"
    fi

    if grep -q "^phase $phase: ok$" "$log"; then
        pass "$phase: all of Ardour's readings hold program 3"
    else
        fail "$phase: see the readings above"
    fi
}

run_phase create

if [ -f "$session_folder/$session_name.ardour" ]; then
    run_phase reopen
else
    fail "no session file was saved"
fi

if [ "$failures" -gt 0 ]; then
    echo "ardour session: $failures check(s) failed"
    exit 1
fi

echo "ardour session: all checks passed"
