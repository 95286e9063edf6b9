#!/usr/bin/env bash
# The Debian package, checked and installed the way Debian users install it:
#
#   debian-package.sh BUILD_DIR DIST_DIR VERSION
#
# lintian (no errors; its warnings are printed); the package's contents against the expected
# paths; then, as root and with no Velloran package already installed, dpkg -i, the installed
# plug-ins found at the system paths by JUCE's hosts (our host tests), lv2ls and lv2info and
# Ardour's scanners, the programs run, and dpkg -r, after which the system folders are as they
# were. Without root, with a Velloran package the machine already has, or with UNPACK_ONLY=1 (on
# a machine where others run plug-in hosts meanwhile), the package is unpacked into a folder
# instead and the hosts are pointed there.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: debian-package.sh BUILD_DIR DIST_DIR VERSION}" && pwd)"
dist="$(cd "${2:?}" && pwd)"
version="${3:?}"
source "$here/common.sh"

deb="$dist/velloran_${version}_amd64.deb"
[ -f "$deb" ] || { echo "no package at $deb (make release)"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "lintian"
lintian_log="$work/lintian.txt"
lintian --info --display-level ">=warning" "$deb" > "$lintian_log" 2>&1 || true
sed 's/^/  | /' "$lintian_log"
expect_equal "lintian errors" "$(grep -c '^E: ' "$lintian_log" || true)" "0"

echo "Contents"
dpkg-deb --contents "$deb" | awk '{ print $6 }' | sed -e 's|^\./||' -e 's|/$||' | grep -v '^$' | LC_ALL=C sort > "$work/contents.txt"
LC_ALL=C sort "$here/deb-contents.txt" > "$work/expected.txt"
if diff -u "$work/expected.txt" "$work/contents.txt" > "$work/contents.diff"; then
    pass "the package holds exactly the expected paths ($(wc -l < "$work/contents.txt"))"
else
    fail "the package's paths differ from tests/release/deb-contents.txt:"
    sed 's/^/  | /' "$work/contents.diff"
fi
expect_equal "owners" "$(dpkg-deb --contents "$deb" | awk '{ print $2 }' | sort -u)" "root/root"
expect_equal "Package" "$(dpkg-deb --field "$deb" Package)" "velloran"
expect_equal "Version" "$(dpkg-deb --field "$deb" Version)" "$version"
expect_equal "Architecture" "$(dpkg-deb --field "$deb" Architecture)" "amd64"
for library in libc6 libstdc++6 libasound2 libfreetype6 libx11-6; do
    if [[ "$(dpkg-deb --field "$deb" Depends)" == *"$library"* ]]; then pass "Depends names $library"; else fail "Depends lacks $library"; fi
done
echo "  Depends: $(dpkg-deb --field "$deb" Depends)"

# What the package must not change once it is removed again.
system_folders=(/usr/lib/vst3 /usr/lib/lv2 /usr/lib/vst /usr/bin /usr/share/applications
                /usr/share/icons/hicolor /usr/share/man/man1 /usr/share/doc/velloran)
# Caches that dpkg's triggers rebuild for every package with desktop entries or icons.
system_snapshot() { snapshot "${system_folders[@]}" | grep -v -E '/(mimeinfo|icon-theme)\.cache '; }

if [ "${UNPACK_ONLY:-0}" != 1 ] && [ "$(id -u)" -eq 0 ] && ! dpkg-query -W -f='${Status}' velloran 2> /dev/null | grep -q "ok installed"; then
    mode=dpkg
    top=""
    before="$(system_snapshot)"
    echo "dpkg -i"
    check "dpkg -i installs the package" dpkg -i "$deb"
    expect_equal "dpkg's status" "$(dpkg-query -W -f='${Status} ${Version}' velloran)" "install ok installed $version"
    missing=$(dpkg -L velloran | while IFS= read -r path; do [ -e "$path" ] || echo "$path"; done)
    expect_equal "listed files that are missing" "$missing" ""
else
    mode=unpacked
    top="$work/root"
    echo "Unpacking into $top (UNPACK_ONLY=1, no root, or a Velloran package is installed already)"
    check "dpkg-deb unpacks the package" dpkg-deb --extract "$deb" "$top"
fi

# The hosts see no plug-in folder of the user's: an empty home folder.
home="$work/home"
mkdir -p "$home"

echo "The plug-ins at the system paths"
env HOME="$home" bash "$here/installed-hosts.sh" "$build" "$version" \
    "$top/usr/lib/vst3" "$top/usr/lib/vst" "$top/usr/lib/lv2" "$([ "$mode" = dpkg ] && echo default || echo "$top/usr/lib/lv2")" \
    > "$work/hosts.txt" 2>&1 && hosts_status=0 || hosts_status=$?
sed 's/^/  | /' "$work/hosts.txt"
if [ "$hosts_status" -eq 0 ]; then pass "JUCE's hosts, our raw hosts, lilv and Ardour's scanners find and run Velloran"; else fail "the installed plug-ins in the hosts (above)"; fi

echo "The programs"
render="$top/usr/bin/velloran-render"
expect_equal "velloran-render --version" "$("$render" --version)" "velloran-render $version"
check "velloran-render renders a tone" "$render" --input-signal sine:440 --duration 0.5 "$work/tone.wav"
check "velloran-render's output is there" test -s "$work/tone.wav"
unresolved=$(for program in "$top/usr/bin/velloran" "$render" "$top/usr/lib/vst/Velloran.so" \
                 "$top/usr/lib/lv2/Velloran.lv2/libVelloran.so" "$top/usr/lib/vst3/Velloran.vst3/Contents/x86_64-linux/Velloran.so"; do
                 ldd "$program" | grep 'not found' || true
             done)
expect_equal "libraries the programs and plug-ins need but the system lacks" "$unresolved" ""
check "the desktop entry is valid" desktop-file-validate "$top/usr/share/applications/velloran.desktop"
check "the manual page is readable" bash -c "zcat '$top/usr/share/man/man1/velloran-render.1.gz' | grep -q 'velloran-render'"

if [ "$mode" = dpkg ]; then
    echo "dpkg -r"
    check "dpkg -r removes the package" dpkg -r velloran
    status_after="$(dpkg-query -W -f='${Status}' velloran 2> /dev/null || true)"
    if [ -z "$status_after" ] || [[ "$status_after" == *" not-installed" ]]; then
        pass "dpkg lists the package as not installed"
    else
        fail "dpkg's status after removal: $status_after"
    fi
    # No selection is left behind either.
    dpkg --purge velloran > /dev/null 2>&1 || true
    after="$(system_snapshot)"
    if [ "$after" == "$before" ]; then
        pass "the system folders are as they were"
    else
        fail "the system folders changed:"
        diff <(echo "$before") <(echo "$after") | sed 's/^/  | /' || true
    fi
fi

report
