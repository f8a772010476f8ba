# The example set-up packs to a text whose fields `show` prints as the
# example's .out holds them, in either mode; a bad line names the file, the
# line and the key; a cut text names the field where it stops.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc ${rc} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

file(READ ${DIR}/two-cars.out expected)
# The texts hold ';', which CMake's lists would split: they go through a pipe.
foreach(mode "" "--7bit")
  run(${PACKARGS} setup ${mode} ${DIR}/two-cars.setup)
  string(STRIP "${out}" text)
  if(NOT rc EQUAL 0 OR NOT text MATCHES "^[$!][^\n]+$")
    message(FATAL_ERROR "packargs setup ${mode}: ${rc}\n${out}${err}")
  endif()
  run(${PACKARGS} setup ${mode} ${DIR}/two-cars.setup COMMAND ${PACKARGS} show -)
  if(NOT rc EQUAL 0 OR NOT out STREQUAL expected)
    message(FATAL_ERROR "packargs show ${mode}: ${rc}\n${out}${err}")
  endif()
endforeach()

file(MAKE_DIRECTORY ${WORK})
set(cases
  "laps = 16|bad.setup:1: key 'laps': '16': a whole number from 0 to 15 is wanted"
  "track = rome\nspeed = 3|bad.setup:2: key 'speed': no key of the race"
  "[car]\nlaps = 2|bad.setup:2: key 'laps': no key of a car"
  "drag = 0.6|bad.setup:1: key 'drag': '0.6': a number from 0 to 0.5 is wanted"
  "language = ENG|bad.setup:1: key 'language': 'ENG': a language has at most two characters"
  "laps 3|bad.setup:1: 'laps 3' is no 'key = value' line")
foreach(c ${cases})
  string(REPLACE "|" ";" parts "${c}")
  list(GET parts 0 body)
  list(GET parts 1 report)
  string(REPLACE "\\n" "\n" body "${body}")
  file(WRITE ${WORK}/bad.setup "${body}\n")
  run(${PACKARGS} setup ${WORK}/bad.setup)
  string(FIND "${err}" "${report}" at)
  if(rc EQUAL 0 OR at EQUAL -1)
    message(FATAL_ERROR "packargs setup on '${body}': ${rc}, wanted '${report}'\n${out}${err}")
  endif()
endforeach()
string(REPEAT "[car]\n" 13 thirteen)
file(WRITE ${WORK}/bad.setup "${thirteen}")
run(${PACKARGS} setup ${WORK}/bad.setup)
if(rc EQUAL 0 OR NOT err MATCHES "bad.setup:13: a car past the set-up's room for 12 cars")
  message(FATAL_ERROR "13 cars: ${rc}\n${err}")
endif()

run(${PACKARGS} show "$3$#SS77#")
if(NOT rc EQUAL 1 OR NOT err MATCHES "the text is damaged from its field 'car 0: power-up 3'")
  message(FATAL_ERROR "packargs show on a cut text: ${rc}\n${out}${err}")
endif()
run(${PACKARGS} show "no stream")
if(NOT rc EQUAL 1 OR NOT err MATCHES "Stream is not a packed argument stream.")
  message(FATAL_ERROR "packargs show without a prefix: ${rc}\n${out}${err}")
endif()
