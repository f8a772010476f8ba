# Builds the animated scene, probes it at set times and compares the listing
# with the expected one.
include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/CompareOutput.cmake)
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${SCENEBUILD} animated ${WORK}/animated.qz RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scenebuild animated: ${rc}\n${err}")
endif()
# Relative, so that the file's name reads the same on every machine.
execute_process(COMMAND ${PROBE} animated.qz --at 0 --at 1 --at 2 --at 3.5 --at 4 --at 6 --at 9 WORKING_DIRECTORY ${WORK}
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The start-up's class-count line comes first.
string(REGEX REPLACE "Lumo::init\\(\\)[^\n]*\n" "" out "${out}")
compare_output(animated.qz "${rc}" "${out}" "${err}" ${EXPECTED})
