#!/usr/bin/env bash
# Prepares this Debian machine for the Windows x64 cross build of Velloran:
#   1. installs the MinGW-w64 cross compiler (posix threads), its zlib, Wine, Xvfb and pefile;
#   2. builds static MinGW libraries of libpng, libjpeg and Highway from Debian's own source packages
#      (fetched with `apt-get source` through a private deb-src list, so the system's apt
#      configuration stays as it is) into a prefix that the CMake toolchain file searches.
#
# Usage: tools/build-windows-deps.sh [PREFIX]     (default: build-windows/deps)
# Safe to run again: packages are installed only when missing, and a library is rebuilt only
# when its stamp file is missing.
set -euo pipefail
shopt -s inherit_errexit

root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${1:-$root/build-windows/deps}"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
work="$prefix/work"
triple=x86_64-w64-mingw32
jobs="$(nproc)"

packages=(
    g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64
    mingw-w64-x86-64-dev libz-mingw-w64-dev
    cmake ninja-build make pkg-config ccache dpkg-dev
    juce-modules-source fst-dev libgtest-dev
    wine wine64
    xvfb xauth x11-apps imagemagick
    python3 python3-pefile
)

sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)

missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done

if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

png_stamp="$prefix/.libpng-done"
jpeg_stamp="$prefix/.libjpeg-done"
hwy_stamp="$prefix/.highway-done"

if [ -f "$png_stamp" ] && [ -f "$jpeg_stamp" ] && [ -f "$hwy_stamp" ]; then
    exit 0
fi

# Debian's source packages, through apt with a deb-src list of our own.
source "$root/tools/debian-source.sh"
debian_source_init "$work"

if [ ! -f "$png_stamp" ]; then
    echo "Building libpng for $triple"
    png_src="$(debian_source libpng1.6)"
    mkdir -p "$work/build-png"
    (cd "$work/build-png" \
        && "$png_src/configure" --host=$triple --prefix="$prefix" --enable-static --disable-shared \
               --without-binconfigs CC="$triple-gcc-posix" \
               CPPFLAGS="-I/usr/$triple/include" LDFLAGS="-L/usr/$triple/lib" >/dev/null \
        && make -j"$jobs" >/dev/null \
        && make install >"$work/png-install.log" 2>&1)
    touch "$png_stamp"
fi

if [ ! -f "$jpeg_stamp" ]; then
    echo "Building libjpeg for $triple"
    jpeg_src="$(debian_source libjpeg-turbo)"
    cmake -S "$jpeg_src" -B "$work/build-jpeg" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/packaging/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DENABLE_SHARED=OFF -DENABLE_STATIC=ON -DWITH_SIMD=OFF -DWITH_TURBOJPEG=OFF \
        -DWITH_JPEG8=OFF -DWITH_ARITH_ENC=ON -DWITH_ARITH_DEC=ON -Wno-dev >/dev/null
    cmake --build "$work/build-jpeg" --parallel "$jobs" --target jpeg-static >/dev/null
    mkdir -p "$prefix/include" "$prefix/lib"
    cp "$work/build-jpeg/libjpeg.a" "$prefix/lib/"
    # The image loader compiles the library's internal declarations too (JPEG_INTERNALS), so the
    # internal header sits beside the public ones.
    cp "$jpeg_src/jpeglib.h" "$jpeg_src/jmorecfg.h" "$jpeg_src/jerror.h" "$jpeg_src/jpegint.h" \
       "$work/build-jpeg/jconfig.h" "$prefix/include/"
    # Windows headers may already have declared `boolean` (rpcndr.h), and then jconfig.h declares
    # none. JUCE includes the library inside a namespace of its own and names `boolean` there, so
    # C++ gets the same type declared in the enclosing scope too.
    python3 - "$prefix/include/jconfig.h" <<'PYTHON'
import sys
path = sys.argv[1]
text = open(path).read()
old = "#ifndef __RPCNDR_H__            /* don't conflict if rpcndr.h already read */\ntypedef unsigned char boolean;\n#endif\n"
new = ("#ifndef __RPCNDR_H__            /* don't conflict if rpcndr.h already read */\n"
       "typedef unsigned char boolean;\n"
       "#elif defined(__cplusplus)\n"
       "typedef ::boolean boolean;      /* the same type, in the scope that includes this */\n"
       "#endif\n")
if new not in text:
    assert old in text, "unexpected jconfig.h"
    open(path, "w").write(text.replace(old, new))
PYTHON
    touch "$jpeg_stamp"
fi

if [ ! -f "$hwy_stamp" ]; then
    echo "Building Highway for $triple"
    hwy_src="$(debian_source highway)"
    # Source file names in its assertions relative to the work folder, as in tools/build-highway.sh.
    CFLAGS="-ffile-prefix-map=$work/=" CXXFLAGS="-ffile-prefix-map=$work/=" \
    cmake -S "$hwy_src" -B "$work/build-hwy" -G Ninja \
        -DCMAKE_TOOLCHAIN_FILE="$root/packaging/mingw-w64-x86_64.cmake" \
        -DCMAKE_BUILD_TYPE=Release \
        -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
        -DCMAKE_INSTALL_PREFIX="$prefix" \
        -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_EXAMPLES=OFF \
        -DHWY_ENABLE_CONTRIB=OFF -DHWY_ENABLE_INSTALL=ON -DHWY_WARNINGS_ARE_ERRORS=OFF -Wno-dev >/dev/null
    cmake --build "$work/build-hwy" --parallel "$jobs" >/dev/null
    cmake --install "$work/build-hwy" >/dev/null
    touch "$hwy_stamp"
fi

echo "Windows dependencies ready in $prefix"
