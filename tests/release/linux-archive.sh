#!/usr/bin/env bash
# The Linux archive and its install.sh, in a home folder of the test's own:
#
#   linux-archive.sh BUILD_DIR DIST_DIR VERSION
#
# install.sh puts the plug-ins and programs into the user's folders, where JUCE's hosts, our raw
# hosts, lv2ls and Ardour's scanners find them; installing again changes nothing; --uninstall
# leaves the home folder as it was, files of the user's in the same folders included, and never
# removes a path outside the folders it installs into, whatever its record says.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$(cd "${1:?usage: linux-archive.sh BUILD_DIR DIST_DIR VERSION}" && pwd)"
dist="$(cd "${2:?}" && pwd)"
version="${3:?}"
source "$here/common.sh"

name="Velloran-$version-linux-x86_64"
archive="$dist/$name.tar.gz"
[ -f "$archive" ] || { echo "no archive at $archive (make release)"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

echo "The archive"
check "tar unpacks it" tar -xzf "$archive" -C "$work"
expect_equal "its one top folder" "$(tar -tzf "$archive" | cut -d/ -f1 | sort -u)" "$name"
for path in install.sh README.md LICENSE CHANGELOG.md vst3/Velloran.vst3/Contents/x86_64-linux/Velloran.so \
            lv2/Velloran.lv2/manifest.ttl lv2/Velloran.lv2/libVelloran.so vst/Velloran.so bin/velloran bin/velloran-render \
            share/applications/velloran.desktop share/icons/hicolor/256x256/apps/velloran.png \
            share/man/man1/velloran-render.1.gz; do
    check "it holds $path" test -e "$work/$name/$path"
done
expect_equal "owners in the archive (numeric)" "$(tar -tvzf "$archive" | awk '{ print $2 }' | sort -u)" "0/0"

# A home folder where the user already keeps plug-ins and programs of their own.
home="$work/home with spaces"
mkdir -p "$home/.vst3/Other.vst3" "$home/.local/bin" "$home/Music"
echo "someone else's" > "$home/.vst3/Other.vst3/other.so"
echo "#!/bin/sh" > "$home/.local/bin/other-tool"
before="$(snapshot "$home")"

echo "install.sh"
check "install.sh installs into the home folder" env HOME="$home" sh "$work/$name/install.sh"
for path in .vst3/Velloran.vst3/Contents/x86_64-linux/Velloran.so .lv2/Velloran.lv2/libVelloran.so .vst/Velloran.so \
            .local/bin/velloran .local/bin/velloran-render .local/share/applications/velloran.desktop \
            .local/share/icons/hicolor/48x48/apps/velloran.png .local/share/man/man1/velloran-render.1.gz; do
    check "home/$path is there" test -e "$home/$path"
done
expect_equal "the desktop entry starts the installed program" \
    "$(sed -n 's/^Exec=//p' "$home/.local/share/applications/velloran.desktop")" "\"$home/.local/bin/velloran\""
check "the desktop entry is valid" desktop-file-validate "$home/.local/share/applications/velloran.desktop"
expect_equal "velloran-render --version" "$("$home/.local/bin/velloran-render" --version)" "velloran-render $version"
installed="$(snapshot "$home")"

echo "The plug-ins in the home folder"
env HOME="$home" bash "$here/installed-hosts.sh" "$build" "$version" "$home/.vst3" "$home/.vst" "$home/.lv2" default \
    > "$work/hosts.txt" 2>&1 && hosts_status=0 || hosts_status=$?
sed 's/^/  | /' "$work/hosts.txt"
if [ "$hosts_status" -eq 0 ]; then pass "JUCE's hosts, our raw hosts, lilv and Ardour's scanners find and run Velloran"; else fail "the plug-ins in the home folder in the hosts (above)"; fi

echo "Installing again"
check "install.sh runs again over the installation" env HOME="$home" sh "$work/$name/install.sh"
check "the second installation leaves the home folder as the first did" test "$(snapshot "$home")" == "$installed"

echo "install.sh --uninstall"
# A record that names a path outside the installed ones is not followed there.
outside="$work/outside"
mkdir -p "$outside"
echo "keep" > "$outside/keep"
printf 'file %s\nfile %s\n' "$outside/keep" "$home/Music" >> "$home/.local/share/velloran/installed-files"
check "install.sh --uninstall removes the installation" env HOME="$home" sh "$work/$name/install.sh" --uninstall
check "a path outside the home folder's plug-in folders stays" test -f "$outside/keep"
after="$(snapshot "$home")"
if [ "$after" == "$before" ]; then
    pass "the home folder is as it was, the user's own files included"
else
    fail "the home folder changed:"
    diff <(echo "$before") <(echo "$after") | sed 's/^/  | /' || true
fi
check "a second --uninstall has nothing to do" env HOME="$home" sh "$work/$name/install.sh" --uninstall

report
