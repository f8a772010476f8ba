# Runs racesim --hash twice (six cars driven by the launch controls into the
# cones): both runs must print the same hash, and it must
# be the golden one of this build kind (normal or sanitizer; -O1 may differ).
foreach(run 1 2)
  execute_process(COMMAND ${RACESIM} --cars 6 --seconds 14 --controls ${CONTROLS} --quiet --hash
    OUTPUT_VARIABLE out${run} ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "racesim failed (${status}): ${err}")
  endif()
  string(REGEX MATCH "hash [0-9a-f]+" hash${run} "${out${run}}")
endforeach()
if(NOT hash1 STREQUAL hash2)
  message(FATAL_ERROR "two runs differ: ${hash1} and ${hash2}")
endif()
if(SANITIZE)
  set(kind sanitize)
else()
  set(kind normal)
endif()
file(STRINGS ${GOLDEN} lines REGEX "^${kind} ")
string(REGEX REPLACE "^${kind} " "" golden "${lines}")
if(NOT hash1 STREQUAL "hash ${golden}")
  message(FATAL_ERROR "the ${kind} build's hash is ${hash1}, the golden one ${golden}")
endif()
