# Builds the "world" scene, runs the example queries on it and compares the
# listing with the expected one.
file(REMOVE_RECURSE ${WORK})
file(MAKE_DIRECTORY ${WORK})
execute_process(COMMAND ${SCENEBUILD} world ${WORK}/world.qz RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "scenebuild world: ${rc}\n${err}")
endif()
execute_process(COMMAND ${WORLDQUERY} ${EXAMPLES}/world.txt ${WORK}/world.qz
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "worldquery: ${rc}\n${out}${err}")
endif()
# The start-up's own lines (the heap, the class counts) come first.
string(REGEX REPLACE "^First Malloc[^\n]*\n" "" out "${out}")
string(REGEX REPLACE "^Lumo::init\\(\\)[^\n]*\n" "" out "${out}")
file(READ ${EXAMPLES}/world.expected expected)
if(NOT out STREQUAL expected)
  file(WRITE ${WORK}/world.out "${out}")
  message(FATAL_ERROR "worldquery's listing differs from ${EXAMPLES}/world.expected: see ${WORK}/world.out\n${out}")
endif()
