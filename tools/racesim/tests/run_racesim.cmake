# run_racesim(ARGS...): runs racesim (RACESIM) in WORK with the arguments;
# fails unless it succeeds. Leaves its standard output in racesim_out and its
# standard error in racesim_err.
function(run_racesim)
  execute_process(COMMAND ${RACESIM} ${ARGN} WORKING_DIRECTORY ${WORK} OUTPUT_VARIABLE out ERROR_VARIABLE err
    RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "racesim ${ARGN} failed (${status}): ${err}\n${out}")
  endif()
  set(racesim_out "${out}" PARENT_SCOPE)
  set(racesim_err "${err}" PARENT_SCOPE)
endfunction()

# expect_records(TEXT NAME LABEL...): fails unless the calibration file's TEXT
# (named NAME in the message) holds at least 8 records of each label.
function(expect_records text name)
  foreach(label ${ARGN})
    string(REGEX MATCHALL "${label} [^\n]*" records "${text}")
    list(LENGTH records n)
    if(n LESS 8)
      message(FATAL_ERROR "only ${n} ${label} records in ${name}:\n${text}")
    endif()
  endforeach()
endfunction()
