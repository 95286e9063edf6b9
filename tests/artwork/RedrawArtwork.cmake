# Runs the artwork generator into an empty folder and compares every file it writes, byte for byte,
# with the committed PNGs; a committed PNG the generator no longer writes fails too.
#   cmake -DGENERATOR=... -DRESOURCES=... -DOUTPUT=... -P RedrawArtwork.cmake

file (REMOVE_RECURSE "${OUTPUT}")

execute_process (COMMAND "${GENERATOR}" "${RESOURCES}" "${OUTPUT}"
                 RESULT_VARIABLE status
                 OUTPUT_VARIABLE output
                 ERROR_VARIABLE output)

if (NOT status EQUAL 0)
    message (FATAL_ERROR "the artwork generator failed:\n${output}")
endif()

file (GLOB drawn RELATIVE "${OUTPUT}" "${OUTPUT}/*.png")
file (GLOB committed RELATIVE "${RESOURCES}/artwork" "${RESOURCES}/artwork/*.png")
list (SORT drawn)
list (SORT committed)

if (NOT drawn STREQUAL committed)
    message (FATAL_ERROR "the generator draws [${drawn}] but resources/artwork holds [${committed}]")
endif()

set (differing)
foreach (name IN LISTS drawn)
    execute_process (COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}/${name}" "${RESOURCES}/artwork/${name}"
                     RESULT_VARIABLE different)
    if (different)
        list (APPEND differing "${name}")
    endif()
endforeach()

if (differing)
    message (FATAL_ERROR "redrawn images differ from the committed ones: ${differing}; redraw them "
                        "(cmake --build <build> --target artwork) or compare with ${OUTPUT}")
endif()

file (REMOVE_RECURSE "${OUTPUT}")
