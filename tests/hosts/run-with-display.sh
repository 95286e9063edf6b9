#!/usr/bin/env bash
# Runs a command with an X display: the caller's when there is one, otherwise a private Xvfb
# started for this command alone (Xvfb picks a free display number itself) and stopped after it.
set -euo pipefail

if [ -n "${DISPLAY:-}" ]; then
    exec "$@"
fi

if ! command -v Xvfb > /dev/null; then
    echo "run-with-display: no DISPLAY and no Xvfb (install the xvfb package)" >&2
    exit 1
fi

work_dir=$(mktemp -d)
display_pipe="$work_dir/display"
mkfifo "$display_pipe"

Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3> "$display_pipe" 2> "$work_dir/xvfb.log" &
xvfb_pid=$!

stop_xvfb()
{
    kill "$xvfb_pid" 2> /dev/null || true
    wait "$xvfb_pid" 2> /dev/null || true
    rm -rf "$work_dir"
}
trap stop_xvfb EXIT

display_number=""
if ! read -r -t 20 display_number < "$display_pipe" || [ -z "$display_number" ]; then
    echo "run-with-display: Xvfb did not start" >&2
    cat "$work_dir/xvfb.log" >&2 || true
    exit 1
fi

status=0
DISPLAY=":$display_number" "$@" || status=$?
exit "$status"
