# Runs one example script in the examples folder and compares what it prints
# (standard output, then standard error) with its .out file.
set(args)
if(EXISTS ${DIR}/${EXAMPLE}.args)
  file(STRINGS ${DIR}/${EXAMPLE}.args args)
endif()
execute_process(COMMAND ${CONFIGRUN} ${args} ${EXAMPLE}.cfg WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "^First Malloc ptr=[0-9A-Fa-f]+\n" "" out "${out}")
set(actual "${out}")
if(NOT err STREQUAL "")
  string(APPEND actual "--- stderr\n${err}")
endif()
string(APPEND actual "--- status ${rc}\n")
file(READ ${DIR}/${EXAMPLE}.out expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "${EXAMPLE}.cfg printed\n[${actual}]\nexpected\n[${expected}]")
endif()
