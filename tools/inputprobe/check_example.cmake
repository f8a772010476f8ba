# Runs the probe on one example's input file with the game's controls script
# and compares what it prints (standard output, then standard error) with the
# example's .out file. The example's .args file holds further probe options.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/CompareOutput.cmake)
set(args)
if(EXISTS ${DIR}/${EXAMPLE}.args)
  file(STRINGS ${DIR}/${EXAMPLE}.args args)
endif()
# Relative, so that messages naming the file read the same on every machine.
file(RELATIVE_PATH input ${SCRIPTS} ${DIR}/${EXAMPLE}.in)
execute_process(COMMAND ${PROBE} --host-input=${input} ${args} controls.drv
  WORKING_DIRECTORY ${SCRIPTS} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
compare_output(${EXAMPLE}.in "${rc}" "${out}" "${err}" ${DIR}/${EXAMPLE}.out)
