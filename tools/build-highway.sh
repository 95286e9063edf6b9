#!/usr/bin/env bash
# Builds Highway, the SIMD library the engine dispatches with, as a static position-independent
# library into PREFIX (default: build-deps/highway), from Debian's source package of the very
# version libhwy-dev installed. The plug-in modules and tools then carry the little of it they
# use (target detection and dispatch) and need no libhwy.so at run time: a module copied to a
# machine without Debian's libhwy1 still loads. It also leaves out the library's benchmark
# timer, whose calibration spins for milliseconds whenever libhwy.so is loaded.
#
# Usage: tools/build-highway.sh [PREFIX]
# Safe to run again: nothing is done while PREFIX holds a build of the installed version. If the
# source cannot be fetched the build goes on with Debian's shared library, with a warning.
set -euo pipefail
shopt -s inherit_errexit

root="$(cd "$(dirname "$0")/.." && pwd)"
prefix="${1:-$root/build-deps/highway}"
version="$(dpkg-query -W -f='${Version}' libhwy-dev)"
stamp="$prefix/.built-from-$version"

if [ -f "$stamp" ]; then
    exit 0
fi

rm -rf "$prefix"
mkdir -p "$prefix"
prefix="$(cd "$prefix" && pwd)"
work="$prefix/work"

source "$root/tools/debian-source.sh"

if ! debian_source_init "$work" || ! src="$(debian_source "highway=$version")" || [ -z "$src" ]; then
    echo "warning: could not fetch Highway's source package ($version); building against libhwy.so instead" >&2
    rm -rf "$prefix"
    exit 0
fi

echo "Building Highway $version as a static library"
# Its assertions name their source files; named relative to the work folder, they are the same
# whichever folder the project was cloned into.
CFLAGS="-ffile-prefix-map=$work/=" CXXFLAGS="-ffile-prefix-map=$work/=" \
cmake -S "$src" -B "$work/build" -G Ninja \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_POSITION_INDEPENDENT_CODE=ON \
    -DCMAKE_C_COMPILER_LAUNCHER=ccache -DCMAKE_CXX_COMPILER_LAUNCHER=ccache \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF -DHWY_ENABLE_TESTS=OFF -DHWY_ENABLE_EXAMPLES=OFF \
    -DHWY_ENABLE_CONTRIB=OFF -DHWY_ENABLE_INSTALL=ON -DHWY_WARNINGS_ARE_ERRORS=OFF -Wno-dev >/dev/null
cmake --build "$work/build" --parallel "$(nproc)" >/dev/null
cmake --install "$work/build" >/dev/null
rm -rf "$work"
touch "$stamp"
