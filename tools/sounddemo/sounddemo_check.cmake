# Plays the demo scene headless on the virtual clock, then checks its WAV and trace.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT}/data)
execute_process(COMMAND ${SOUNDDEMO} --write-data --host-clock=virtual --host-data=${OUT}/data
  --host-sound-wav=${OUT}/scene.wav --host-sound-trace=${OUT}/scene.txt
  RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "sounddemo: exit status ${rc}\n${out}\n${err}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "sounddemo: unexpected messages\n${err}")
endif()
execute_process(COMMAND ${SOUNDCHECK} ${OUT}/scene.wav RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
message("${out}${err}")
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "soundcheck: the scene's WAV does not sound as it should")
endif()
file(READ ${OUT}/scene.txt trace)
foreach(line
    "call load-voice group 1 'demo/engine' -> 0 (demo/engine.wav)"
    "cmd play voice 0 'demo/engine.wav' mode 0 (keep)"
    "cmd effect type 5 depth 16384 16384 delay 0 feedback 0"
    "cmd effect type 0 depth 0 0 delay 0 feedback 0"
    "cmd stream channel 0 sector"
    "cmd next channel 0"
    "call sync")
  string(FIND "${trace}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "the trace lacks '${line}'")
  endif()
endforeach()
