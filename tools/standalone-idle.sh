#!/usr/bin/env bash
# What the Standalone program costs while its window sits open and nobody touches it: CPU time
# (user + system, all threads) over a span of seconds, as a share of one core, and per thread.
#
#   tools/standalone-idle.sh [STANDALONE] [SECONDS] [SETTLE_SECONDS]
#
# STANDALONE defaults to build/packaging/Velloran_artefacts/Release/Standalone/Velloran, SECONDS
# to 20, SETTLE_SECONDS (the wait after the window appears, for the first paints) to 3. The
# program runs on a private Xvfb display with a home folder of its own, so no saved settings of
# the user's play a part; it also says which audio device the program opened, if any.
set -euo pipefail

# A display of our own, whatever the caller's: tests/hosts/run-with-display.sh starts a private
# Xvfb when there is none, and this script runs again on it.
if [ "${1:-}" != "--on-display" ]; then
    DISPLAY= exec bash "$(dirname "$0")/../tests/hosts/run-with-display.sh" bash "$0" --on-display "$@"
fi
shift

program=${1:-build/packaging/Velloran_artefacts/Release/Standalone/Velloran}
span=${2:-20}
settle=${3:-3}

command -v xdotool > /dev/null || { echo "standalone-idle: xdotool is missing" >&2; exit 1; }
[ -x "$program" ] || { echo "standalone-idle: no program at $program" >&2; exit 1; }

work_dir=$(mktemp -d)
mkdir -p "$work_dir/home"
program_pid=""

stop_program()
{
    if [ -n "$program_pid" ]; then
        kill "$program_pid" 2> /dev/null || true
        wait "$program_pid" 2> /dev/null || true
    fi
    rm -rf "$work_dir"
}
trap stop_program EXIT

HOME="$work_dir/home" XDG_CONFIG_HOME="$work_dir/home/.config" "$program" > "$work_dir/program.log" 2>&1 &
program_pid=$!

if ! xdotool search --sync --onlyvisible --pid "$program_pid" > /dev/null 2>&1; then
    echo "standalone-idle: no window appeared" >&2
    exit 1
fi
sleep "$settle"

ticks_per_second=$(getconf CLK_TCK)

# utime + stime (fields 14 and 15; the name in field 2 may hold spaces, so count from its end).
cpu_ticks()
{
    sed -e 's/^.*) //' "$1" | awk '{ print $12 + $13 }'
}

# Voluntary context switches: how often a thread went to sleep, so about how often it woke.
switches()
{
    awk '/^voluntary_ctxt_switches/ { print $2 }' "$1"
}

declare -A thread_start thread_switches
for task in /proc/"$program_pid"/task/*; do
    thread_start[${task##*/}]=$(cpu_ticks "$task/stat" 2> /dev/null || echo 0)
    thread_switches[${task##*/}]=$(switches "$task/status" 2> /dev/null || echo 0)
done
start=$(cpu_ticks /proc/"$program_pid"/stat)
sleep "$span"
end=$(cpu_ticks /proc/"$program_pid"/stat)

ticks=$((end - start))
echo "program:   $program"
echo "span:      ${span} s after the window appeared (+${settle} s to settle)"
awk -v t="$ticks" -v hz="$ticks_per_second" -v s="$span" \
    'BEGIN { printf "cpu:       %.2f s of %d s, %.2f %% of one core\n", t / hz, s, 100.0 * t / hz / s }'

echo "threads:"
for task in /proc/"$program_pid"/task/*; do
    id=${task##*/}
    name=$(cat "$task/comm" 2> /dev/null || echo "?")
    now=$(cpu_ticks "$task/stat" 2> /dev/null || echo 0)
    used=$((now - ${thread_start[$id]:-0}))
    woke=$(( $(switches "$task/status" 2> /dev/null || echo 0) - ${thread_switches[$id]:-0} ))
    awk -v n="$name" -v t="$used" -v w="$woke" -v hz="$ticks_per_second" -v s="$span" \
        'BEGIN { printf "  %-18s %6.2f %% of one core, %6.1f wake-ups a second\n", n, 100.0 * t / hz / s, w / s }'
done

# The audio device: a sound device the program holds open, and the framework's audio thread
# (named after the device type, "JUCE ALSA" say), which runs only while a device plays.
devices=$(ls -l /proc/"$program_pid"/fd 2> /dev/null | grep -o -E '/dev/snd/[^ ]+' | sort -u | tr '\n' ' ' || true)
audio_threads=$(cat /proc/"$program_pid"/task/*/comm 2> /dev/null | grep -i -E 'alsa|jack|audio' | sort -u | tr '\n' ' ' || true)
echo "audio:     ${devices:-no sound device open}; ${audio_threads:+audio thread: }${audio_threads:-no audio thread}"
