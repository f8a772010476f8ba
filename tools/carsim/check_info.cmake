# Runs `carsim` with the arguments of tests/CASE.args from the tool's folder
# and compares what it prints with tests/CASE.out.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/CompareOutput.cmake)
file(STRINGS ${DIR}/tests/${CASE}.args args)
execute_process(COMMAND ${CARSIM} ${args} WORKING_DIRECTORY ${DIR}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
compare_output(${CASE} "${rc}" "${out}" "${err}" ${DIR}/tests/${CASE}.out)
