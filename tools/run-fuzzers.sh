#!/usr/bin/env bash
# Runs each libFuzzer target of a fuzz build for a bounded time, starting from the committed
# corpus. Inputs that crash, hang or leak land in BUILD/fuzz-findings/; copy each into
# tests/fuzz/corpus/ once it is fixed, so that the test suite replays it from then on.
set -euo pipefail

build_dir=${1:?usage: run-fuzzers.sh BUILD_DIR [SECONDS_PER_TARGET]}
seconds=${2:-120}
root=$(cd "$(dirname "$0")/.." && pwd)
findings="$build_dir/fuzz-findings"
mkdir -p "$findings"

status=0
for entry in state-chunk:state program-file:program wav-input:wav; do
    name=${entry%%:*}
    corpus=${entry##*:}
    work="$build_dir/fuzz-corpus/$corpus"
    mkdir -p "$work"
    echo "== velloran-fuzz-$name for ${seconds}s"
    if ! "$build_dir/tests/fuzz/velloran-fuzz-$name" \
            -max_total_time="$seconds" -timeout=2 -rss_limit_mb=2048 -max_len=65536 \
            -artifact_prefix="$findings/$name-" -print_final_stats=1 \
            "$work" "$root/tests/fuzz/corpus/$corpus" 2>"$build_dir/fuzz-$name.log"; then
        status=1
        echo "velloran-fuzz-$name found a fault; see $build_dir/fuzz-$name.log and $findings/"
    fi
    grep -E "^stat::(number_of_executed_units|peak_rss_mb)|^Done|^INFO: Loaded" "$build_dir/fuzz-$name.log" | tail -n 4 || true
done
exit $status
