# CMake toolchain file: Windows x64 modules cross-built on Debian with MinGW-w64 (posix threads).
#
#   cmake -S . -B build-windows -G Ninja -DCMAKE_TOOLCHAIN_FILE=packaging/mingw-w64-x86_64.cmake
#
# Static zlib comes from Debian's libz-mingw-w64-dev; static libpng and libjpeg from the prefix
# that tools/build-windows-deps.sh fills (VELLORAN_WINDOWS_DEPS, build-windows/deps by default).

set (CMAKE_SYSTEM_NAME Windows)
set (CMAKE_SYSTEM_PROCESSOR AMD64)

set (velloran_mingw_triple x86_64-w64-mingw32)

set (CMAKE_C_COMPILER   ${velloran_mingw_triple}-gcc-posix)
set (CMAKE_CXX_COMPILER ${velloran_mingw_triple}-g++-posix)
set (CMAKE_RC_COMPILER  ${velloran_mingw_triple}-windres)
set (CMAKE_AR           ${velloran_mingw_triple}-gcc-ar-posix CACHE FILEPATH "")
set (CMAKE_RANLIB       ${velloran_mingw_triple}-gcc-ranlib-posix CACHE FILEPATH "")

if (NOT VELLORAN_WINDOWS_DEPS)
    get_filename_component (VELLORAN_WINDOWS_DEPS "${CMAKE_CURRENT_LIST_DIR}/../build-windows/deps" ABSOLUTE)
endif()

list (APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES VELLORAN_WINDOWS_DEPS)

set (CMAKE_FIND_ROOT_PATH "/usr/${velloran_mingw_triple}" "${VELLORAN_WINDOWS_DEPS}")
set (CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set (CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set (CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
# JUCE's CMake package (and its juceaide, which runs on the build machine) is the host's own,
# in the host's multiarch folder.
set (CMAKE_FIND_ROOT_PATH_MODE_PACKAGE BOTH)

if (NOT JUCE_DIR)
    file (GLOB velloran_host_juce_dirs "/usr/lib/*/cmake/JUCE-*")

    if (velloran_host_juce_dirs)
        list (GET velloran_host_juce_dirs 0 velloran_host_juce_dir)
        set (JUCE_DIR "${velloran_host_juce_dir}" CACHE PATH "JUCE's CMake package on the build machine")
    endif()
endif()

# Highway's CMake package in the same prefix.
if (EXISTS "${VELLORAN_WINDOWS_DEPS}/lib/cmake/hwy/hwy-config.cmake")
    set (hwy_DIR "${VELLORAN_WINDOWS_DEPS}/lib/cmake/hwy" CACHE PATH "Highway for Windows x64")
endif()

# Windows x64 keeps the stack 16-byte aligned, and GCC does not align it further for the 32- and
# 64-byte vectors of the AVX kernels that Highway picks at run time; the assembler writes those
# spills with unaligned moves so they cannot fault.
set (CMAKE_C_FLAGS_INIT   "-Wa,-muse-unaligned-vector-move")
set (CMAKE_CXX_FLAGS_INIT "-Wa,-muse-unaligned-vector-move")

# Debian's FST headers (the VST2 interface) are plain declarations, the same for every target.
if (EXISTS "/usr/include/pluginterfaces/fst/fst.h")
    set (VELLORAN_FST_INCLUDE_DIR "/usr/include" CACHE PATH "FST's headers on the build machine")
endif()

# The modules and programs carry the compiler's runtime (libgcc, libstdc++, winpthread) inside,
# so they import nothing but Windows' own DLLs.
set (CMAKE_EXE_LINKER_FLAGS_INIT    "-static")
set (CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set (CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# The same sources give the same module: no link time in the header, and the default image base
# rather than one the linker picks anew (Windows moves the module wherever it likes anyway).
foreach (kind SHARED MODULE)
    string (APPEND CMAKE_${kind}_LINKER_FLAGS_INIT " -Wl,--no-insert-timestamp -Wl,--disable-auto-image-base")
endforeach()
set (CMAKE_MODULE_LINKER_FLAGS_RELEASE_INIT "-s")

# Programs built for Windows run here under Wine.
find_program (VELLORAN_WINE NAMES wine wine64)

if (VELLORAN_WINE)
    set (CMAKE_CROSSCOMPILING_EMULATOR "${VELLORAN_WINE}")
endif()
