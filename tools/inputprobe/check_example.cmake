# Runs the probe on one example's input file with the game's controls script
# and compares what it prints (standard output, then standard error) with the
# example's .out file. The example's .args file holds further probe options.
set(args)
if(EXISTS ${DIR}/${EXAMPLE}.args)
  file(STRINGS ${DIR}/${EXAMPLE}.args args)
endif()
# Relative, so that messages naming the file read the same on every machine.
file(RELATIVE_PATH input ${SCRIPTS} ${DIR}/${EXAMPLE}.in)
execute_process(COMMAND ${PROBE} --host-input=${input} ${args} controls.drv
  WORKING_DIRECTORY ${SCRIPTS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
string(REGEX REPLACE "^First Malloc ptr=[0-9A-Fa-f]+\n" "" out "${out}")
set(actual "${out}")
if(NOT err STREQUAL "")
  string(APPEND actual "--- stderr\n${err}")
endif()
string(APPEND actual "--- status ${rc}\n")
file(READ ${DIR}/${EXAMPLE}.out expected)
if(NOT actual STREQUAL expected)
  message(FATAL_ERROR "${EXAMPLE}.in printed\n[${actual}]\nexpected\n[${expected}]")
endif()
