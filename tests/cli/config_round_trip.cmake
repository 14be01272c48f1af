# Encodes each form of the sample source, decodes the result and expects the UTF-8 sample back,
# both through a file (-o) and through standard output.
# Arguments: EMULATOR (may be empty), EXE, DATA, WORK.
file(MAKE_DIRECTORY ${WORK})
file(READ ${DATA}/sample.ini expected_hex HEX)

function(run)
  execute_process(COMMAND ${EMULATOR} ${EXE} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "carvisk ${ARGN} failed (${rc}): ${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

foreach(source sample.ini sample_utf8_bom.ini sample_utf16le.ini)
  run(config encode ${DATA}/${source} ${WORK}/${source}.config)
  file(READ ${WORK}/${source}.config scrambled_hex HEX)
  string(SUBSTRING "${scrambled_hex}" 0 4 bom)
  if(NOT bom STREQUAL "fffe")
    message(FATAL_ERROR "${source}: the scrambled file does not start with FF FE")
  endif()
  if(scrambled_hex MATCHES "4200690043005300330020005400")  # "BiCS3 T" in plain UTF-16LE
    message(FATAL_ERROR "${source}: the scrambled file holds plain text")
  endif()

  run(config decode ${WORK}/${source}.config -o ${WORK}/${source}.decoded)
  file(READ ${WORK}/${source}.decoded decoded_hex HEX)
  if(NOT decoded_hex STREQUAL expected_hex)
    message(FATAL_ERROR "${source}: decoded text differs from the source\n${decoded_hex}\n${expected_hex}")
  endif()
endforeach()

run(config decode ${WORK}/sample.ini.config)
file(READ ${DATA}/sample.ini expected_text)
if(NOT run_output STREQUAL expected_text)
  message(FATAL_ERROR "decoded standard output differs from the source:\n${run_output}")
endif()
