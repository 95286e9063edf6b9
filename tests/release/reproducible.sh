#!/usr/bin/env bash
# The release files made a second time from the same modules and programs, for the same release
# time, into another folder, compared byte for byte with the first ones: time stamps, order,
# owners and modes must not depend on when or where they were made.
#
#   reproducible.sh BUILD_DIR WINDOWS_BUILD_DIR DIST_DIR VERSION
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
build="$1" windows_build="$2" dist="$(cd "$3" && pwd)" version="$4"
source "$here/common.sh"

second="$(mktemp -d)"
trap 'rm -rf "$second"' EXIT

# The time the first files were made for (the commit's, or SOURCE_DATE_EPOCH), read back from the
# archive, so that a commit made since does not count as a difference.
epoch="$(set +o pipefail; TZ=UTC tar --list --verbose --full-time -zf "$dist/Velloran-$version-linux-x86_64.tar.gz" | head -n 1 | awk '{ print $4 " " $5 }')"
epoch="$(TZ=UTC date -d "$epoch" +%s)"

# Another moment: the files in the build get new times, which must not show.
sleep 1
check "the release is made a second time" env SOURCE_DATE_EPOCH="$epoch" \
    bash "$root/tools/make-release.sh" "$build" "$windows_build" "$second" > "$second.log" 2>&1 \
    || sed 's/^/  | /' "$second.log"
rm -f "$second.log"
for file in "Velloran-$version-windows-x64-setup.exe" "Velloran-$version-windows-x64.zip" \
            "velloran_${version}_amd64.deb" "Velloran-$version-linux-x86_64.tar.gz" SHA256SUMS; do
    check "$file is the same, byte for byte" cmp "$dist/$file" "$second/$file"
done
check "SHA256SUMS matches the files" bash -c "cd '$dist' && sha256sum --quiet -c SHA256SUMS"

report
