# Runs the program designer on the committed design and compares its output, byte for byte,
# with the committed program document.
#   cmake -DDESIGNER=... -DDESIGN=... -DDOCUMENT=... -DOUTPUT=... -P RegenerateDocument.cmake

file (REMOVE "${OUTPUT}")

execute_process (COMMAND "${DESIGNER}" "${DESIGN}" "${OUTPUT}"
                 RESULT_VARIABLE status
                 OUTPUT_VARIABLE output
                 ERROR_VARIABLE output)

if (NOT status EQUAL 0)
    message (FATAL_ERROR "the designer failed:\n${output}")
endif()

execute_process (COMMAND "${CMAKE_COMMAND}" -E compare_files "${OUTPUT}" "${DOCUMENT}" RESULT_VARIABLE different)

if (different)
    message (FATAL_ERROR "regenerating from ${DESIGN} does not give the committed ${DOCUMENT}; "
                        "regenerate it (cmake --build <build> --target factory-programs) or compare with ${OUTPUT}")
endif()

file (REMOVE "${OUTPUT}")
