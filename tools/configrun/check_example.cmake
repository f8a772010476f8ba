# Runs one example script in the examples folder and compares what it prints
# (standard output, then standard error) with its .out file.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/CompareOutput.cmake)
set(args)
if(EXISTS ${DIR}/${EXAMPLE}.args)
  file(STRINGS ${DIR}/${EXAMPLE}.args args)
endif()
execute_process(COMMAND ${CONFIGRUN} ${args} ${EXAMPLE}.cfg WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
compare_output(${EXAMPLE}.cfg "${rc}" "${out}" "${err}" ${DIR}/${EXAMPLE}.out)
