# Runs racesim --hash twice (six cars driven by the launch controls into the
# cones): both runs must print the same hash, and it must
# be the golden one of this build kind (normal or sanitizer; -O1 may differ).
include(${CMAKE_CURRENT_LIST_DIR}/run_twice.cmake)
racesim_twice(--cars 6 --seconds 14 --controls ${CONTROLS} --quiet)
if(SANITIZE)
  set(kind sanitize)
else()
  set(kind normal)
endif()
file(STRINGS ${GOLDEN} lines REGEX "^${kind} ")
string(REGEX REPLACE "^${kind} " "" golden "${lines}")
if(NOT racesim_hash STREQUAL "hash ${golden}")
  message(FATAL_ERROR "the ${kind} build's hash is ${racesim_hash}, the golden one ${golden}")
endif()
