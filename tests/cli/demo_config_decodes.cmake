# The demo configuration that the build scrambled decodes back to its source, byte for byte.
# Arguments: EMULATOR (may be empty), EXE, CONFIG, SOURCE, OUT.
execute_process(COMMAND ${EMULATOR} ${EXE} config decode ${CONFIG} -o ${OUT}
                RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "carvisk config decode failed (${rc}): ${out}${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${SOURCE} ${OUT} RESULT_VARIABLE same)
if(NOT same EQUAL 0)
  message(FATAL_ERROR "${OUT} differs from ${SOURCE}")
endif()
