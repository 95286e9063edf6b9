# Shared by the release tests: counting checks and saying what failed.
# shellcheck shell=bash

passed=0
failed=0

pass() { echo "  ok: $*"; passed=$((passed + 1)); }
fail() { echo "  FAILED: $*"; failed=$((failed + 1)); }

check() # WHAT COMMAND...: passes when the command succeeds
{
    local what=$1
    shift
    if "$@"; then pass "$what"; else fail "$what"; fi
}

expect_equal() # WHAT ACTUAL EXPECTED
{
    if [ "$2" == "$3" ]; then pass "$1: $2"; else fail "$1: got '$2', expected '$3'"; fi
}

# The release test's own closing line, which run.sh adds up.
report()
{
    echo "$(basename "$0" .sh): $passed passed, $failed failed"
    [ "$failed" -eq 0 ]
}

# Every path under a folder with its kind and mode, sorted: what "left as it was" compares.
snapshot()
{
    local folder
    for folder in "$@"; do
        if [ -e "$folder" ]; then find "$folder" -printf '%p %y %m\n'; fi
    done | LC_ALL=C sort
}
