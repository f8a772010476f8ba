# Runs logdemo at two verbosities and with a fatal error, and checks the exact output.
function(run expected_rc expected_out expected_err)
  execute_process(COMMAND ${LOGDEMO} ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT rc EQUAL expected_rc)
    message(FATAL_ERROR "logdemo ${ARGN}: exit status ${rc}, expected ${expected_rc}\n${out}\n${err}")
  endif()
  # The first allocation's report comes before the log lines.
  string(REGEX REPLACE "^First Malloc ptr=[0-9A-F]+\n" "" out "${out}")
  if(NOT out STREQUAL expected_out)
    message(FATAL_ERROR "logdemo ${ARGN}: stdout\n[${out}]\nexpected\n[${expected_out}]")
  endif()
  if(NOT err MATCHES "${expected_err}")
    message(FATAL_ERROR "logdemo ${ARGN}: stderr\n[${err}]\ndoes not match\n[${expected_err}]")
  endif()
endfunction()

set(pos "logdemo.cpp\\(..\\) *: ")
run(0 "WARNING : logdemo: levels: a message of level 1
INFO 0  : logdemo: levels: a message of level 2
INFO 0  : logdemo: verbosity 0
" "^$" -w --no-location)
run(0 "WARNING : logdemo: levels: a message of level 1
INFO 0  : logdemo: levels: a message of level 2
INFO 1  : logdemo: levels: a message of level 3
INFO 2  : logdemo: levels: a message of level 4
INFO 3  : logdemo: levels: a message of level 5
INFO 0  : logdemo: verbosity 3
" "^$" -vvv --no-location)
execute_process(COMMAND ${LOGDEMO} -v RESULT_VARIABLE rc OUTPUT_VARIABLE out)
if(NOT out MATCHES "\nINFO 1  : logdemo.cpp\\([0-9]+\\) +: logdemo: levels: a message of level 3\n")
  message(FATAL_ERROR "logdemo -v: no location field in\n${out}")
endif()
execute_process(COMMAND ${LOGDEMO} -w --fatal --no-location RESULT_VARIABLE rc OUTPUT_VARIABLE out
  ERROR_VARIABLE err)
if(NOT rc EQUAL 70)
  message(FATAL_ERROR "logdemo --fatal: exit status ${rc}, expected 70")
endif()
if(NOT out MATCHES "verbosity 0\n\n\nFATAL ERROR!: a fatal message\nMemory: NOT INITIALIZED newCalledTimes=[0-9]+ [^\n]*\narena=[0-9]+ [^\n]*\n$")
  message(FATAL_ERROR "logdemo --fatal: stdout\n[${out}]")
endif()
# The fatal report names the source file from the project root.
if(NOT err MATCHES "^\n\nFATAL ERROR!\n\nlib/util/ErrorStream.cpp\\([0-9]+\\) : ERROR\n\n\n$")
  message(FATAL_ERROR "logdemo --fatal: stderr\n[${err}]")
endif()
