# Runs racesim without controls twice: the cars follow the racing line. Both
# runs must print the same hash, every car must finish a lap and none may
# stray from its own offset beside the line by more than MAX_WIDEST metres.
include(${CMAKE_CURRENT_LIST_DIR}/run_twice.cmake)
racesim_twice(--cars 6 --seconds ${SECONDS})
string(REGEX MATCHALL "follower car[0-9]+ laps [0-9]+ best [0-9.]+ s widest [0-9.]+ m" summaries "${racesim_out}")
list(LENGTH summaries count)
if(NOT count EQUAL 6)
  message(FATAL_ERROR "expected a follower summary for each of the 6 cars, got ${count}:\n${racesim_out}")
endif()
foreach(line IN LISTS summaries)
  string(REGEX REPLACE "^follower (car[0-9]+) laps ([0-9]+) best ([0-9.]+) s widest ([0-9.]+) m$" "\\1;\\2;\\3;\\4"
    fields "${line}")
  list(GET fields 0 car)
  list(GET fields 1 laps)
  list(GET fields 3 widest)
  if(laps LESS 1)
    message(FATAL_ERROR "${car} finished no lap in ${SECONDS} s: ${line}")
  endif()
  if(widest GREATER ${MAX_WIDEST})
    message(FATAL_ERROR "${car} left its line by more than ${MAX_WIDEST} m: ${line}")
  endif()
endforeach()
