# What every part of the build shares: the project's version, the language and build settings,
# the compiler launcher, the warning set and the framework's configuration. The top-level
# CMakeLists.txt includes this once before project() (for the version alone) and once after it;
# every folder with targets includes it too, so each reads on its own.

# The project's version is the only one: the modules, the Windows version resource, the LV2
# description, the tools, the tests and the release files all take it from here.
set (VELLORAN_VERSION 4.1.1)

if (NOT DEFINED PROJECT_NAME)
    return()
endif()

include_guard (GLOBAL)

set (CMAKE_CXX_STANDARD 20)
set (CMAKE_CXX_STANDARD_REQUIRED ON)
set (CMAKE_CXX_EXTENSIONS OFF)
set (CMAKE_POSITION_INDEPENDENT_CODE ON)

if (NOT CMAKE_BUILD_TYPE AND NOT CMAKE_CONFIGURATION_TYPES)
    set (CMAKE_BUILD_TYPE Release CACHE STRING "Build type" FORCE)
endif()

option (VELLORAN_BUILD_TESTS "Build the test suites" ON)
option (VELLORAN_BUILD_BENCH "Build the benchmarks" ON)
set (VELLORAN_AAX_SDK_PATH "" CACHE PATH "Path to an AAX SDK; the AAX module is built only when this is set")
set (VELLORAN_SANITIZE "" CACHE STRING "Sanitizers to build everything with: address,undefined or thread")
option (VELLORAN_FUZZ "Build the fuzz targets as libFuzzer programs (needs clang)" OFF)
option (VELLORAN_PRECOMPILED_HEADERS "Precompile the framework's headers for the project's own sources" ON)
option (VELLORAN_UNITY_BUILD "Compile the project's own framework-using sources a batch at a time" ON)

# Sanitizers and fuzzing instrument every target, JUCE's code included, so that a fault found
# deep in the framework's parser is reported where it happens.
if (VELLORAN_SANITIZE)
    add_compile_options (-fsanitize=${VELLORAN_SANITIZE} -fno-sanitize-recover=all -fno-omit-frame-pointer -g)
    add_link_options (-fsanitize=${VELLORAN_SANITIZE})
endif()
if (VELLORAN_FUZZ)
    add_compile_options (-fsanitize=fuzzer-no-link)
endif()

# Built files name their sources relative to the project, not to the folder it was cloned into,
# so two builds of one commit in different places give the same modules.
add_compile_options ("-ffile-prefix-map=${PROJECT_SOURCE_DIR}/=")

# ccache, when there is one. Precompiled headers are cached only with the sloppiness they need:
# a header's build date (time_macros) and the definitions it was made with (pch_defines) are
# left out of the hash; the compiler still refuses a header made with other definitions.
# GCC hands ccache the header's name through -fpch-preprocess.
find_program (CCACHE_PROGRAM ccache)
if (CCACHE_PROGRAM)
    set (velloran_launcher "${CCACHE_PROGRAM}")

    if (VELLORAN_PRECOMPILED_HEADERS)
        set (velloran_launcher "${CMAKE_COMMAND}" -E env "CCACHE_SLOPPINESS=pch_defines,time_macros,include_file_mtime,include_file_ctime" "${CCACHE_PROGRAM}")
    endif()

    set (CMAKE_C_COMPILER_LAUNCHER ${velloran_launcher})
    set (CMAKE_CXX_COMPILER_LAUNCHER ${velloran_launcher})
endif()

#==================================================================================================
# The version header: VelloranVersion.h, from packaging/version/VelloranVersion.h.in.

if (NOT TARGET velloran_version)
    configure_file ("${PROJECT_SOURCE_DIR}/packaging/version/VelloranVersion.h.in"
                    "${PROJECT_BINARY_DIR}/generated/VelloranVersion.h" @ONLY)
    add_library (velloran_version INTERFACE)
    target_include_directories (velloran_version INTERFACE "${PROJECT_BINARY_DIR}/generated")
endif()

#==================================================================================================
# One warning set for all of the project's own code, the engine's included: the framework's
# recommended set, so code moving between the engine and the plug-in meets the same checks.

add_library (velloran_warnings INTERFACE)

if (CMAKE_CXX_COMPILER_ID STREQUAL "MSVC")
    target_compile_options (velloran_warnings INTERFACE /W4)
elseif (CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    target_compile_options (velloran_warnings INTERFACE
        -Wall -Wshadow-all -Wshorten-64-to-32 -Wstrict-aliasing
        -Wuninitialized -Wunused-parameter -Wconversion -Wsign-compare
        -Wint-conversion -Wconditional-uninitialized -Wconstant-conversion
        -Wsign-conversion -Wbool-conversion -Wextra-semi -Wunreachable-code
        -Wcast-align -Wshift-sign-overflow -Wmissing-prototypes
        -Wnullable-to-nonnull-conversion -Wno-ignored-qualifiers -Wswitch-enum
        -Wpedantic -Wdeprecated
        $<$<COMPILE_LANGUAGE:CXX>:
            -Wzero-as-null-pointer-constant -Wunused-private-field
            -Woverloaded-virtual -Wreorder
            -Winconsistent-missing-destructor-override>)
else()
    target_compile_options (velloran_warnings INTERFACE
        -Wall -Wextra -Wpedantic -Wstrict-aliasing -Wuninitialized
        -Wunused-parameter -Wsign-compare -Wsign-conversion -Wunreachable-code
        -Wcast-align -Wno-implicit-fallthrough -Wno-maybe-uninitialized
        -Wno-ignored-qualifiers -Wswitch-enum
        -Wredundant-decls -Wno-strict-overflow -Wshadow
        $<$<COMPILE_LANGUAGE:CXX>:
            -Woverloaded-virtual -Wreorder -Wzero-as-null-pointer-constant>)
endif()

#==================================================================================================
# The framework's configuration wherever the project compiles it: no web browser, no network,
# no splash screen, no usage reports, and modal loops for the alerts.

set (VELLORAN_JUCE_DEFINITIONS
    JUCE_WEB_BROWSER=0
    JUCE_USE_CURL=0
    JUCE_DISPLAY_SPLASH_SCREEN=0
    JUCE_REPORT_APP_USAGE=0)

#==================================================================================================
# The framework's module sources, one or a few juce_<module>*.cpp at each module's root. Most of
# them are compiled once, into velloran_framework (packaging/framework); a folder whose targets take
# them from there calls velloran_leave_framework_modules_out, and its targets skip every module
# source except those of the modules KEEP names.

function (velloran_leave_framework_modules_out)
    cmake_parse_arguments (ARG "" "" "KEEP" ${ARGN})
    file (GLOB sources "${JUCE_MODULES_DIR}/juce_*/juce_*.cpp")

    foreach (module IN LISTS ARG_KEEP)
        list (FILTER sources EXCLUDE REGEX "/${module}/[^/]*$")
    endforeach()

    set_source_files_properties (${sources} PROPERTIES HEADER_FILE_ONLY ON)
endfunction()

#==================================================================================================
# Unity batches: velloran_unity (target) compiles the target's own sources in batches of up to
# 32, one translation unit each, so the framework's headers (or their precompiled form, which
# costs a few seconds to load, as much as compiling a typical source after it) are read once a
# batch. Names local to a source (anonymous namespaces, statics) must therefore differ between
# the sources of one target; -DVELLORAN_UNITY_BUILD=OFF compiles each source alone again. The
# framework's module sources are never batched.

function (velloran_unity target)
    if (NOT VELLORAN_UNITY_BUILD)
        return()
    endif()

    set_target_properties (${target} PROPERTIES UNITY_BUILD ON UNITY_BUILD_MODE BATCH
                                                UNITY_BUILD_BATCH_SIZE 32)
    file (GLOB framework_sources "${JUCE_MODULES_DIR}/juce_*/juce_*.cpp")
    set_source_files_properties (${framework_sources} TARGET_DIRECTORY ${target}
                                 PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
endfunction()

#==================================================================================================
# Precompiled headers: velloran_precompile (target) compiles the target's own sources with the
# framework's headers precompiled (cmake/VelloranPrecompiled.h, or the one HEADER names). The
# framework's module sources in a target set their own definitions before they include the
# module headers, so they compile as they are. Targets with the same flags share one header:
# velloran_precompile (target REUSE_FROM other).

set (VELLORAN_PRECOMPILED_HEADER "${CMAKE_CURRENT_LIST_DIR}/VelloranPrecompiled.h")

function (velloran_precompile target)
    if (NOT VELLORAN_PRECOMPILED_HEADERS)
        return()
    endif()

    cmake_parse_arguments (PCH "" "REUSE_FROM;HEADER" "" ${ARGN})

    if (PCH_REUSE_FROM)
        target_precompile_headers (${target} REUSE_FROM ${PCH_REUSE_FROM})
    elseif (PCH_HEADER)
        target_precompile_headers (${target} PRIVATE "${PCH_HEADER}")
    else()
        target_precompile_headers (${target} PRIVATE "${VELLORAN_PRECOMPILED_HEADER}")
    endif()

    file (GLOB framework_sources "${JUCE_MODULES_DIR}/juce_*/juce_*.cpp")
    set_source_files_properties (${framework_sources} TARGET_DIRECTORY ${target}
                                 PROPERTIES SKIP_PRECOMPILE_HEADERS ON SKIP_UNITY_BUILD_INCLUSION ON)

    velloran_unity (${target})

    # ccache reads which header the compiler took from the preprocessed text (GCC writes it there
    # only when asked; the flag changes nothing for a source that takes no precompiled header).
    if (CCACHE_PROGRAM AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
        target_compile_options (${target} PRIVATE $<$<COMPILE_LANGUAGE:CXX>:-fpch-preprocess>)
    endif()
endfunction()

# The tools and benchmarks take the test programs' precompiled header when the tests are built
# (it was made with GoogleTest's definitions, which they then compile with too), else one of their
# own, made for the renderer.
function (velloran_precompile_tool target)
    if (TARGET velloran_test_support)
        velloran_precompile (${target} REUSE_FROM velloran_test_support)
        target_compile_options (${target} PRIVATE $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>)
        target_compile_definitions (${target} PRIVATE $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_DEFINITIONS>)
    elseif (TARGET velloran-render AND NOT target STREQUAL "velloran-render")
        velloran_precompile (${target} REUSE_FROM velloran-render)
    else()
        velloran_precompile (${target})
    endif()
endfunction()
