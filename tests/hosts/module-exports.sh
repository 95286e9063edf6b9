#!/usr/bin/env bash
# A built module shows hosts exactly its entry points: no engine, resource or library symbol
# that another plug-in in the same process could bind to.
#
#   module-exports.sh MODULE SYMBOL...
set -euo pipefail

module=${1:?usage: module-exports.sh MODULE SYMBOL...}
shift

expected=$(printf '%s\n' "$@" | sort)
actual=$(nm -D --defined-only "$module" | awk '{ print $3 }' | sort)

if [ "$actual" == "$expected" ]; then
    echo "$module exports: $(echo "$actual" | tr '\n' ' ')"
    exit 0
fi

echo "$module exports other symbols than its entry points"
echo "  expected: $(echo "$expected" | tr '\n' ' ')"
echo "  extra ($(comm -13 <(echo "$expected") <(echo "$actual") | wc -l)):"
comm -13 <(echo "$expected") <(echo "$actual") | head -n 20 | c++filt | sed 's/^/    /'
echo "  missing:"
comm -23 <(echo "$expected") <(echo "$actual") | sed 's/^/    /'
exit 1
