# Runs a tool that must refuse what it is given: it passes when the tool ends
# within 30 seconds with a status other than 0 (and not by a signal or an
# uncaught exception) and its standard error matches EXPECT. COMMAND is the
# command line with "|" between its words.
string(REPLACE "|" ";" command "${COMMAND}")
execute_process(COMMAND ${command} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 30
  WORKING_DIRECTORY ${WORKING_DIRECTORY})
if(NOT rc MATCHES "^[0-9]+$" OR rc EQUAL 0 OR NOT err MATCHES "${EXPECT}")
  message(FATAL_ERROR "${command}\nended with ${rc}, printing\n${out}--- stderr\n${err}--- expected on stderr\n${EXPECT}")
endif()
