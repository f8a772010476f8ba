# One run writes an "iop$" file, a second, separate run reads it back.
file(REMOVE_RECURSE ${STATE})
string(REPEAT "front end hand-over record; " 80 text)
execute_process(COMMAND ${IOPFILE} --host-state=${STATE} write handover.dat "${text}"
  RESULT_VARIABLE rc ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "iopfile write: ${rc}\n${err}")
endif()
execute_process(COMMAND ${IOPFILE} --host-state=${STATE} read handover.dat
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
# The first allocation's report comes before the file's text.
string(REGEX REPLACE "^First Malloc ptr=[0-9A-F]+\n" "" out "${out}")
if(NOT rc EQUAL 0 OR NOT out STREQUAL text)
  message(FATAL_ERROR "iopfile read: ${rc}\n[${out}]\n${err}")
endif()
execute_process(COMMAND ${IOPFILE} --host-state=${STATE} remove handover.dat RESULT_VARIABLE rc)
execute_process(COMMAND ${IOPFILE} --host-state=${STATE} read handover.dat RESULT_VARIABLE rc ERROR_VARIABLE err)
if(rc EQUAL 0 OR NOT err MATCHES "not found")
  message(FATAL_ERROR "iopfile read after remove: ${rc}\n${err}")
endif()
