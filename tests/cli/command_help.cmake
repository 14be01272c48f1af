# Every command's --help ends with its own short footer (its exit status), not with the program's
# whole footer, and what the footers promise for a command line error is what a typo
# really exits with.
# Arguments: EMULATOR (may be empty), EXE.
function(run_carvisk)
  execute_process(COMMAND ${EMULATOR} ${EXE} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc ${rc} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

# A line that only the program's own footer has.
set(program_footer_line "Configuration commands:")
run_carvisk(--help)
if(NOT rc EQUAL 0 OR NOT out MATCHES "${program_footer_line}")
  message(FATAL_ERROR "carvisk --help (exit ${rc}) lacks its footer:\n${out}")
endif()

# command|a line of the command's own footer
set(cases
    "read|  16  bad or spare blocks past their thresholds"
    "scan|   0  the list was printed"
    "recover|   2  the device could not be opened, or no such drive"
    "history|   1  command line error, or no history for the card"
    "system-disk|Never opens the device."
    "card-slot|Never opens the device."
    "config|  carvisk config decode FILE [-o,--output OUT]"
    "config decode|   1  command line error, or FILE cannot be read or OUT written"
    "config encode|   1  command line error, or IN cannot be read or parsed (OUT is not written)")
foreach(case IN LISTS cases)
  string(REPLACE "|" ";" fields "${case}")
  list(GET fields 0 command)
  list(GET fields 1 phrase)
  string(REPLACE " " ";" words "${command}")
  run_carvisk(${words} --help)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "carvisk ${command} --help exited ${rc}: ${err}")
  endif()
  string(FIND "${out}" "${program_footer_line}" whole)
  if(NOT whole EQUAL -1)
    message(FATAL_ERROR "carvisk ${command} --help repeats the program's footer:\n${out}")
  endif()
  string(FIND "${out}" "\n${phrase}\n" own)
  string(FIND "${out}" "\nExit status" status)
  if(own EQUAL -1 OR status EQUAL -1)
    message(FATAL_ERROR "carvisk ${command} --help lacks its footer ('${phrase}'):\n${out}")
  endif()

  # A mistyped option: the command line error the footers name, exit status 1.
  run_carvisk(${words} --no-such-option)
  if(NOT rc EQUAL 1)
    message(FATAL_ERROR "carvisk ${command} --no-such-option exited ${rc}, not 1: ${err}")
  endif()
endforeach()
