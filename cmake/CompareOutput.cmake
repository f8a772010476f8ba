# For the scripts that check a tool's example: compares what the tool printed
# (standard output without the heap's first line, then standard error, then
# the status) with the example's expected file, failing with both shown.
function(compare_output name rc out err expected_file)
  string(REGEX REPLACE "^First Malloc ptr=[0-9A-Fa-f]+\n" "" out "${out}")
  set(actual "${out}")
  if(NOT err STREQUAL "")
    string(APPEND actual "--- stderr\n${err}")
  endif()
  string(APPEND actual "--- status ${rc}\n")
  file(READ ${expected_file} expected)
  if(NOT actual STREQUAL expected)
    message(FATAL_ERROR "${name} printed\n[${actual}]\nexpected\n[${expected}]")
  endif()
endfunction()
