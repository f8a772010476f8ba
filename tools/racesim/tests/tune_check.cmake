# The tiny tuning search: it ends the program itself with status 0 and writes
# defaultCarAI.dat, the same bytes twice, with its closest and its fastest
# candidates as driver. lines. With the file's name taken by a directory, the
# run reports the file by name and still ends with status 0.
function(run_tune dir)
  execute_process(COMMAND ${RACESIM} --tune ${SCRIPT} ${ARGN} WORKING_DIRECTORY ${dir} OUTPUT_VARIABLE out
    ERROR_VARIABLE err RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "racesim --tune failed (${status}): ${err}\n${out}")
  endif()
  set(tune_out "${out}" PARENT_SCOPE)
  set(tune_err "${err}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK})
foreach(run 1 2)
  file(MAKE_DIRECTORY ${WORK}/${run})
  run_tune(${WORK}/${run})
  if(NOT EXISTS ${WORK}/${run}/defaultCarAI.dat)
    message(FATAL_ERROR "no defaultCarAI.dat:\n${tune_out}\n${tune_err}")
  endif()
  file(READ ${WORK}/${run}/defaultCarAI.dat file${run})
  set(out${run} "${tune_out}")
endforeach()
message(STATUS "${tune_err}")
if(NOT file1 STREQUAL file2 OR NOT out1 STREQUAL out2)
  message(FATAL_ERROR "two tuning runs differ:\n${file1}\n---\n${file2}")
endif()
foreach(generation 0 1)
  if(NOT out1 MATCHES "\nGeneration ${generation}: ")
    message(FATAL_ERROR "no summary of generation ${generation}:\n${out1}")
  endif()
endforeach()
if(NOT out1 MATCHES "AITestDriver: wrote defaultCarAI.dat\n")
  message(FATAL_ERROR "the file was not reported written:\n${out1}")
endif()

# The layout: each list's heading, then per candidate its index and ID, the
# eight values in the file's order and an empty line.
set(number "-?[0-9]+\\.[0-9][0-9][0-9][0-9][0-9][0-9]")
set(block "    // 0, ID=[0-9]+\n")
foreach(key steerTargetTimeMin steerTargetTimeMax steerAnticipationTimeMin steerAnticipationTimeMax
    steerPointOffsetMin steerPointOffsetMax speedPredictionTimeMin speedPredictionTimeMax)
  string(APPEND block "    driver\\.${key} = ${number};\n")
endforeach()
string(APPEND block "\n")
set(layout "^// CLOSEST: maxError=${number}, time=${number}\n${block}// FASTEST: maxError=${number}, time=${number}\n${block}$")
if(NOT file1 MATCHES "${layout}")
  message(FATAL_ERROR "defaultCarAI.dat is not laid out as expected:\n${file1}")
endif()

# The file's name taken: reported by name, status 0, nothing else written.
file(MAKE_DIRECTORY ${WORK}/taken/defaultCarAI.dat)
file(COPY ${WORK}/1/ai.cal DESTINATION ${WORK}/taken)
run_tune(${WORK}/taken --calibration ai.cal)
if(NOT tune_err MATCHES "AITestDriver: cannot create the result file 'defaultCarAI.dat'")
  message(FATAL_ERROR "no report of the file that could not be made:\n${tune_err}")
endif()
if(NOT IS_DIRECTORY ${WORK}/taken/defaultCarAI.dat)
  message(FATAL_ERROR "the directory in the file's place is gone")
endif()
