# Drives a car from launch.txt (CONTROLS) down the start straight of the set
# pieces' scene with its definitions (SCRIPT) twice: both runs print the same
# hash, which takes in the gate's state and its pieces' poses; the gate has
# not fired at 4 s and has at 5 s.
include(${CMAKE_CURRENT_LIST_DIR}/run_twice.cmake)
racesim_twice(--scene setpieces --script ${SCRIPT} --cars 1 --ahead 30 --controls ${CONTROLS} --seconds 10)
foreach(expect "t=4.00 [^\n]*set pieces 1 fired 0" "t=5.00 [^\n]*set pieces 1 fired 1")
  if(NOT racesim_out MATCHES "${expect}")
    message(FATAL_ERROR "no line matching '${expect}' in:\n${racesim_out}")
  endif()
endforeach()
