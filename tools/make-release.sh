#!/usr/bin/env bash
# Makes the release files from built modules and programs:
#
#   tools/make-release.sh BUILD_DIR WINDOWS_BUILD_DIR DIST_DIR
#
#   Velloran-VERSION-windows-x64-setup.exe   NSIS installer: VST3 and VST2 for 64-bit Windows
#   Velloran-VERSION-windows-x64.zip         the same modules for copying by hand
#   velloran_VERSION_amd64.deb               Debian package: plug-ins, programs, desktop entry
#   Velloran-VERSION-linux-x86_64.tar.gz     the same files with install.sh for a home folder
#   SHA256SUMS
#
# VERSION is the project's, as CMake wrote it into the build folders. The files are reproducible:
# every time stamp is SOURCE_DATE_EPOCH (the last commit's time unless set), entries are sorted,
# owners are root and modes are fixed, so two runs on the same modules give the same bytes.
set -euo pipefail
shopt -s inherit_errexit

root="$(cd "$(dirname "$0")/.." && pwd)"
build="$(cd "${1:?usage: make-release.sh BUILD_DIR WINDOWS_BUILD_DIR DIST_DIR}" && pwd)"
windows_build="$(cd "${2:?usage: make-release.sh BUILD_DIR WINDOWS_BUILD_DIR DIST_DIR}" && pwd)"
dist="${3:?usage: make-release.sh BUILD_DIR WINDOWS_BUILD_DIR DIST_DIR}"
build_type="${BUILD_TYPE:-Release}"

version_of() { sed -n 's/^#define VELLORAN_VERSION_TEXT *"\(.*\)"$/\1/p' "$1/generated/VelloranVersion.h"; }
version="$(version_of "$build")"
[ -n "$version" ] || { echo "no version in $build/generated/VelloranVersion.h" >&2; exit 1; }
if [ "$(version_of "$windows_build")" != "$version" ]; then
    echo "the Windows build is of version $(version_of "$windows_build"), the Linux build of $version" >&2
    exit 1
fi

if [ -z "${SOURCE_DATE_EPOCH:-}" ]; then
    SOURCE_DATE_EPOCH="$(git -C "$root" log -1 --format=%ct)"
fi
export SOURCE_DATE_EPOCH
export TZ=UTC LC_ALL=C.UTF-8
umask 022

artefacts="$build/packaging/Velloran_artefacts/$build_type"
windows_artefacts="$windows_build/packaging/Velloran_artefacts/$build_type"

work="$build/release"
rm -rf "$work"
mkdir -p "$work" "$dist"
dist="$(cd "$dist" && pwd)"

# Every file and folder of a tree gets the release time and a fixed mode: folders and programs
# 0755, everything else 0644.
normalise()
{
    local tree=$1
    find "$tree" -type d -exec chmod 0755 {} +
    find "$tree" -type f -exec chmod 0644 {} +
    for program in "${@:2}"; do chmod 0755 "$tree/$program"; done
    find "$tree" -exec touch -h -d "@$SOURCE_DATE_EPOCH" {} +
}

# ELF files without symbols, comments and notes a user has no use for (as Debian's dh_strip does).
strip_elf()
{
    strip --strip-unneeded --remove-section=.comment --remove-section=.note "$@"
}

release_date="$(date -u -d "@$SOURCE_DATE_EPOCH" +%Y-%m-%d)"
from_template()
{
    sed -e "s/@VERSION@/$version/g" -e "s/@DATE@/$release_date/g" "$1"
}

#==================================================================================================
# The Linux files, laid out as under /usr: lib/{vst3,lv2,vst}, bin, share.

linux="$work/linux"
mkdir -p "$linux/lib/vst3" "$linux/lib/lv2" "$linux/lib/vst" "$linux/bin" \
         "$linux/share/applications" "$linux/share/man/man1" "$linux/share/icons/hicolor"

cp -R "$artefacts/VST3/Velloran.vst3" "$linux/lib/vst3/"
cp -R "$artefacts/LV2/Velloran.lv2" "$linux/lib/lv2/"
cp "$artefacts/VST/Velloran.so" "$linux/lib/vst/Velloran.so"
cp "$artefacts/Standalone/Velloran" "$linux/bin/velloran"
cp "$build/bin/velloran-render" "$linux/bin/velloran-render"
strip_elf "$linux/lib/vst3/Velloran.vst3/Contents/x86_64-linux/Velloran.so" \
          "$linux/lib/lv2/Velloran.lv2/libVelloran.so" "$linux/lib/vst/Velloran.so" \
          "$linux/bin/velloran" "$linux/bin/velloran-render"

cp "$root/packaging/linux/velloran.desktop" "$linux/share/applications/"
for page in velloran velloran-render; do
    from_template "$root/packaging/linux/$page.1" | gzip -9n > "$linux/share/man/man1/$page.1.gz"
done

# The icons, drawn by the artwork tool at each size (velloran.ico is the installer's).
icons="$work/icons"
"$build/bin/velloran-artwork" --icons "$icons"
cp -R "$icons"/*x*/ "$linux/share/icons/hicolor/"

#==================================================================================================
# Debian package.

deb_root="$work/deb"
mkdir -p "$deb_root/usr" "$deb_root/DEBIAN" "$deb_root/usr/share/doc/velloran"
cp -R "$linux"/. "$deb_root/usr/"
cp "$root/packaging/debian/copyright" "$deb_root/usr/share/doc/velloran/copyright"

# The Debian changelog holds this version's entry of CHANGELOG.md, one item for each of its points.
changelog_items()
{
    awk -v heading="## [$version]" '
        index ($0, heading) == 1 { inside = 1; next }
        inside && /^## / { exit }
        inside && /^- / { if (item != "") print item; item = substr ($0, 3); next }
        inside && /^ +[^ ]/ && item != "" { sub (/^ +/, ""); item = item " " $0; next }
        inside { if (item != "") print item; item = "" }
        END { if (item != "") print item }' "$root/CHANGELOG.md"
}
[ -n "$(changelog_items)" ] || { echo "CHANGELOG.md has no entry for $version" >&2; exit 1; }
{
    echo "velloran ($version) unstable; urgency=medium"
    echo
    changelog_items | while IFS= read -r item; do
        printf '%s\n' "$item" | fold -s -w 72 | sed -e 's/ *$//' -e '1s/^/  * /' -e '1!s/^/    /'
    done
    echo
    echo " -- Tollvane <support@tollvane.com>  $(date -u -R -d "@$SOURCE_DATE_EPOCH")"
} | gzip -9n > "$deb_root/usr/share/doc/velloran/changelog.gz"

elf_files=(usr/bin/velloran usr/bin/velloran-render usr/lib/vst/Velloran.so
           usr/lib/lv2/Velloran.lv2/libVelloran.so usr/lib/vst3/Velloran.vst3/Contents/x86_64-linux/Velloran.so)

# dpkg-shlibdeps reads a source package's control file; a minimal one stands in for it.
shlibs_work="$work/shlibdeps"
mkdir -p "$shlibs_work/debian"
printf 'Source: velloran\n\nPackage: velloran\nArchitecture: amd64\n' > "$shlibs_work/debian/control"
depends="$(cd "$shlibs_work" && dpkg-shlibdeps -O "${elf_files[@]/#/$deb_root/}" | sed -n 's/^shlibs:Depends=//p')"
[ -n "$depends" ] || { echo "dpkg-shlibdeps found no dependencies" >&2; exit 1; }
# JUCE opens the X11 libraries itself when a window is shown, so dpkg-shlibdeps cannot see them.
depends="$depends, libx11-6, libxext6, libxcursor1, libxinerama1, libxrandr2, libxrender1"

normalise "$deb_root" usr/bin/velloran usr/bin/velloran-render
installed_size="$(du -k -s --exclude=DEBIAN "$deb_root" | cut -f1)"
sed -e "s/@VERSION@/$version/" -e "s/@INSTALLED_SIZE@/$installed_size/" -e "s/@DEPENDS@/$depends/" \
    "$root/packaging/debian/control" > "$deb_root/DEBIAN/control"
(cd "$deb_root" && find usr -type f | sort | xargs md5sum > DEBIAN/md5sums)
normalise "$deb_root" usr/bin/velloran usr/bin/velloran-render

deb="$dist/velloran_${version}_amd64.deb"
dpkg-deb --root-owner-group -Zxz --build "$deb_root" "$deb" > /dev/null

#==================================================================================================
# Linux archive: the same files with install.sh, README, LICENSE and CHANGELOG.md.

linux_name="Velloran-$version-linux-x86_64"
archive_root="$work/$linux_name"
mkdir -p "$archive_root"
cp -R "$linux/lib"/. "$archive_root/"
cp -R "$linux/bin" "$linux/share" "$archive_root/"
cp "$root/packaging/linux/install.sh" "$root/README.md" "$root/LICENSE" "$root/CHANGELOG.md" "$archive_root/"
normalise "$archive_root" bin/velloran bin/velloran-render install.sh

tar --sort=name --format=gnu --mtime="@$SOURCE_DATE_EPOCH" --owner=0 --group=0 --numeric-owner \
    -C "$work" -cf - "$linux_name" | gzip -9n > "$dist/$linux_name.tar.gz"

#==================================================================================================
# Windows: the zip and the installer hold the same two modules, README and licence.

windows_name="Velloran-$version-windows-x64"
windows_root="$work/$windows_name"
mkdir -p "$windows_root"
cp -R "$windows_artefacts/VST3/Velloran.vst3" "$windows_root/"
cp "$windows_artefacts/VST/Velloran.dll" "$windows_root/"
cp "$root/README.md" "$windows_root/README.md"
sed 's/$/\r/' "$root/LICENSE" > "$windows_root/LICENSE.txt"
normalise "$windows_root"

rm -f "$dist/$windows_name.zip"
(cd "$work" && find "$windows_name" | sort | zip -X -q -9 "$dist/$windows_name.zip" -@)

installer_stage="$work/installer"
mkdir -p "$installer_stage"
cp -R "$windows_root/Velloran.vst3" "$windows_root/Velloran.dll" "$windows_root/LICENSE.txt" "$installer_stage/"
cp "$icons/velloran.ico" "$installer_stage/"
convert "$icons/installer-side.png" "BMP3:$installer_stage/installer-side.bmp"
normalise "$installer_stage"
makensis -V2 -DVERSION="$version" -DSTAGE="$installer_stage" -DOUTFILE="$dist/$windows_name-setup.exe" \
    "$root/packaging/windows/Velloran.nsi"

#==================================================================================================

release_files=("$windows_name-setup.exe" "$windows_name.zip" "velloran_${version}_amd64.deb" "$linux_name.tar.gz")
(cd "$dist" && sha256sum "${release_files[@]}" > SHA256SUMS)

echo "Release $version in $dist:"
(cd "$dist" && ls -l "${release_files[@]}" SHA256SUMS)
