#!/usr/bin/env bash
# The Windows installer under Wine, in the Windows tests' prefix, used the way people use it:
#
#   windows-installer.sh WINDOWS_BUILD_DIR DIST_DIR VERSION SCREENSHOT_DIR
#
# silent installation; the installed modules in our own VST3 and VST2 host programs (identity and
# audio) and read back as module files; the Add/Remove Programs entry; installing again, over a
# file an older version left and into another VST2 folder; the silent uninstaller; and the pages
# of a normal installation on a private X display, saved as SCREENSHOT_DIR/installer-*.png.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
root="$(cd "$here/../.." && pwd)"
windows_build="$(cd "${1:?usage: windows-installer.sh WINDOWS_BUILD_DIR DIST_DIR VERSION SCREENSHOT_DIR}" && pwd)"
dist="$(cd "${2:?}" && pwd)"
version="${3:?}"
screenshots="${4:?}"
source "$here/common.sh"

setup="$dist/Velloran-$version-windows-x64-setup.exe"
prefix="$windows_build/wine-prefix"
run_in_wine="$root/tests/windows/run-in-wine.sh"
host_tests="$windows_build/tests/windows/velloran_windows_host_tests.exe"

drive_c="$prefix/drive_c"
vst3_folder="$drive_c/Program Files/Common Files/VST3"
vst3_bundle="$vst3_folder/Velloran.vst3"
vst2_default="$drive_c/Program Files/VSTPlugins"
vst2_other="$drive_c/VST2Plugins"
program_folder="$drive_c/Program Files/Velloran"
uninstall_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\Velloran'
settings_key='Software\Tollvane\Velloran'

# Runs a Windows program in the prefix and waits until every process it started has ended and
# Wine has written its registry.
in_wine()
{
    local status=0
    bash "$run_in_wine" "$prefix" "$@" || status=$?
    WINEPREFIX="$prefix" wineserver -w
    return "$status"
}

registry() { python3 "$here/wine-registry.py" "$prefix/system.reg" "$1"; }
registry_value() { registry "$1" | sed -n "s/^$2=//p"; }

# Everything of Velloran's in the prefix: files and folders by name, and its registry keys.
velloran_traces()
{
    find "$drive_c" \( -path "$drive_c/users" -o -path "$drive_c/windows" \) -prune -o -iname '*velloran*' -print | sort
    grep -i -E '^\[Software\\\\(Tollvane|Microsoft\\\\Windows\\\\CurrentVersion\\\\Uninstall\\\\Velloran)' \
        "$prefix/system.reg" || true
}

# The folders the installer may make or use, as they were before it ran.
watched_folders=("$drive_c/Program Files" "$vst2_other")

[ -f "$setup" ] || { echo "no installer at $setup (make release)"; exit 1; }
[ -f "$host_tests" ] || { echo "no Windows host programs at $host_tests (make test-windows)"; exit 1; }

# A run that stopped half-way leaves an installation behind; take it away first.
bash "$run_in_wine" "$prefix" cmd /c exit > /dev/null 2>&1 || true
WINEPREFIX="$prefix" wineserver -w
if [ -f "$program_folder/Uninstall.exe" ]; then
    in_wine "$program_folder/Uninstall.exe" /S || true
fi
before="$(snapshot "${watched_folders[@]}")"
expect_equal "nothing of Velloran's in the prefix before the test" "$(velloran_traces)" ""

# The module files are read back with Debian's pefile, as the Windows tests do.
echo "Silent installation"
check "the installer exits with 0" in_wine "$setup" /S
check "the VST3 module is in Common Files\\VST3" test -f "$vst3_bundle/Contents/x86_64-win/Velloran.vst3"
check "the VST2 module is in Program Files\\VSTPlugins" test -f "$vst2_default/Velloran.dll"
check "the uninstaller is in Program Files\\Velloran" test -f "$program_folder/Uninstall.exe"
check "the installed VST3 module file is the release's" \
    /usr/bin/python3 "$root/tests/windows/check-module-file.py" vst3 "$vst3_bundle" "$version"
check "the installed VST2 module file is the release's" \
    /usr/bin/python3 "$root/tests/windows/check-module-file.py" vst2 "$vst2_default/Velloran.dll" "$version"

echo "The installed modules in our own VST3 and VST2 hosts"
check "identity, buses, programs, state and audio of both installed modules" \
    env VELLORAN_VST3_BINARY='C:\Program Files\Common Files\VST3\Velloran.vst3\Contents\x86_64-win\Velloran.vst3' \
        VELLORAN_VST2_MODULE='C:\Program Files\VSTPlugins\Velloran.dll' \
        bash "$run_in_wine" "$prefix" "$host_tests"
WINEPREFIX="$prefix" wineserver -w

echo "Add/Remove Programs"
if registry "$uninstall_key" > /dev/null; then pass "the uninstall entry exists"; else fail "no uninstall entry"; fi
expect_equal "DisplayName" "$(registry_value "$uninstall_key" DisplayName)" "Velloran"
expect_equal "DisplayVersion" "$(registry_value "$uninstall_key" DisplayVersion)" "$version"
expect_equal "Publisher" "$(registry_value "$uninstall_key" Publisher)" "Tollvane"
expect_equal "UninstallString" "$(registry_value "$uninstall_key" UninstallString)" '"C:\Program Files\Velloran\Uninstall.exe"'
expect_equal "QuietUninstallString" "$(registry_value "$uninstall_key" QuietUninstallString)" '"C:\Program Files\Velloran\Uninstall.exe" /S'
installed_kib=$(du -k -s --apparent-size "$vst3_bundle" "$vst2_default/Velloran.dll" "$program_folder" | awk '{ s += $1 } END { print s }')
estimated=$(registry_value "$uninstall_key" EstimatedSize)
if [ -n "$estimated" ] && [ "$estimated" -ge $((installed_kib * 9 / 10)) ] && [ "$estimated" -le $((installed_kib * 11 / 10 + 8)) ]; then
    pass "EstimatedSize $estimated KiB for $installed_kib KiB installed"
else
    fail "EstimatedSize '$estimated' KiB for $installed_kib KiB installed"
fi

echo "Installing again"
# What an older version had and this one has not must not stay behind.
echo "from an older version" > "$vst3_bundle/Contents/x86_64-win/Velloran-stale.txt"
check "the same installer runs again over the installation" in_wine "$setup" /S
check "the file the older version left is gone" test ! -e "$vst3_bundle/Contents/x86_64-win/Velloran-stale.txt"
expect_equal "VST2 modules in the prefix" "$(find "$drive_c" -path "$drive_c/users" -prune -o -name Velloran.dll -print | wc -l)" "1"
expect_equal "VST3 bundles in the prefix" "$(find "$drive_c" -path "$drive_c/users" -prune -o -name Velloran.vst3 -type d -print | wc -l)" "1"

# (Wine quotes an argument that holds spaces, and /D= must stand unquoted, so a folder without.)
check "installing with another VST2 folder (/D=)" in_wine "$setup" /S '/D=C:\VST2Plugins'
check "the VST2 module is in the new folder" test -f "$vst2_other/Velloran.dll"
check "the VST2 module left the old folder, which the installer had made" test ! -e "$vst2_default"
expect_equal "VST2 modules in the prefix" "$(find "$drive_c" -path "$drive_c/users" -prune -o -name Velloran.dll -print | wc -l)" "1"
expect_equal "the VST2 folder on record" "$(registry_value "$settings_key" VST2Folder)" 'C:\VST2Plugins'

echo "Silent uninstallation"
check "the uninstaller exits with 0" in_wine "$program_folder/Uninstall.exe" /S
expect_equal "what is left of Velloran in the prefix" "$(velloran_traces)" ""
check "the folders the installer made are gone, the others as they were" \
    test "$(snapshot "${watched_folders[@]}")" == "$before"

echo "Installer pages on a display (non-silent)"
mkdir -p "$screenshots"
rm -f "$screenshots"/installer-*.png
check "the pages were shown and saved" \
    env -u DISPLAY bash "$root/tests/hosts/run-with-display.sh" \
        bash "$here/installer-pages.sh" "$run_in_wine" "$prefix" "$setup" "$screenshots"
for page in 1-welcome 2-licence 3-components 4-folder 5-finished; do
    check "screenshot installer-$page.png" test -s "$screenshots/installer-$page.png"
done
check "the installation through the pages put the VST3 module in place" test -f "$vst3_bundle/Contents/x86_64-win/Velloran.vst3"
check "and the VST2 module" test -f "$vst2_default/Velloran.dll"
check "its uninstaller removes it again" in_wine "$program_folder/Uninstall.exe" /S
expect_equal "what is left of Velloran in the prefix" "$(velloran_traces)" ""

report
