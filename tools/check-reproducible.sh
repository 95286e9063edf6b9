#!/usr/bin/env bash
# Builds the whole release a second time, from a clone of the last commit in another folder with
# ccache turned off, and compares it with DIST_DIR (made by `make release` from the same commit):
#
#   tools/check-reproducible.sh DIST_DIR
#
# Prints, for each release file, whether it is the same byte for byte; for a file that differs,
# which of the files inside it differ. Exits with 1 if any release file differs. Takes as long as
# two full builds; the clone is removed afterwards (KEEP=1 keeps it).
set -euo pipefail
shopt -s inherit_errexit

root="$(cd "$(dirname "$0")/.." && pwd)"
dist="$(cd "${1:?usage: check-reproducible.sh DIST_DIR}" && pwd)"
clone="$(mktemp -d /tmp/velloran-reproducible.XXXXXX)"
[ "${KEEP:-0}" = 1 ] || trap 'rm -rf "$clone"' EXIT

git clone --quiet "$root" "$clone/velloran"
git -C "$clone/velloran" checkout --quiet "$(git -C "$root" rev-parse HEAD)"
echo "Building the release again in $clone/velloran (ccache off)"
CCACHE_DISABLE=1 make -C "$clone/velloran" release DIST_DIR="$clone/dist" > "$clone/build.log" 2>&1 \
    || { tail -n 40 "$clone/build.log"; exit 1; }

# The files inside a release file, each with its checksum.
members()
{
    local file=$1 into
    into="$(mktemp -d)"
    case "$file" in
        *.deb) dpkg-deb --raw-extract "$file" "$into" ;;
        *.tar.gz) tar -xzf "$file" -C "$into" ;;
        *.zip) (cd "$into" && unzip -q "$file") ;;
        *.exe) 7z x -o"$into" "$file" > /dev/null 2>&1 || true ;;
    esac
    (cd "$into" && find . -type f -exec sha256sum {} + | sort -k 2)
    rm -rf "$into"
}

differing=0
for file in $(cd "$dist" && ls); do
    if cmp -s "$dist/$file" "$clone/dist/$file"; then
        echo "same:    $file"
    else
        echo "differs: $file"
        differing=$((differing + 1))
        diff <(members "$dist/$file") <(members "$clone/dist/$file") | sed -n 's/^[<>] [0-9a-f]*  /    /p' | sort -u || true
    fi
done
[ "$differing" -eq 0 ]
