# racesim_twice(ARGS...): runs racesim (RACESIM) twice with the arguments and
# --hash; fails unless both runs succeed and print the same hash. Leaves the
# first run's output in racesim_out and its hash line in racesim_hash.
function(racesim_twice)
  foreach(run 1 2)
    execute_process(COMMAND ${RACESIM} ${ARGN} --hash OUTPUT_VARIABLE out${run} ERROR_VARIABLE err
      RESULT_VARIABLE status)
    if(NOT status EQUAL 0)
      message(FATAL_ERROR "racesim failed (${status}): ${err}")
    endif()
    string(REGEX MATCH "hash [0-9a-f]+" hash${run} "${out${run}}")
  endforeach()
  if(hash1 STREQUAL "" OR NOT hash1 STREQUAL hash2)
    message(FATAL_ERROR "two runs differ: '${hash1}' and '${hash2}'")
  endif()
  set(racesim_out "${out1}" PARENT_SCOPE)
  set(racesim_hash "${hash1}" PARENT_SCOPE)
endfunction()
