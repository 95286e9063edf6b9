#!/usr/bin/env bash
# A built module asks the system's loader for none of the given libraries: what it would need of
# them is linked into it, so it loads on a machine that does not have them.
#
#   module-needs.sh MODULE LIBRARY-PREFIX...
set -euo pipefail

module=${1:?usage: module-needs.sh MODULE LIBRARY-PREFIX...}
shift

needed=$(readelf -d "$module" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
found=0

for library in "$@"; do
    if grep -q "^$library" <<< "$needed"; then
        echo "$module needs $(grep "^$library" <<< "$needed" | tr '\n' ' ')"
        found=1
    fi
done

echo "$module needs: $(echo "$needed" | tr '\n' ' ')"
exit $found
