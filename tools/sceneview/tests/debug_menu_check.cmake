# The debug menu over the fly-through with the sample viewer script and its
# sounds: the menu's frames are written, the sound trace shows the music
# stopped while the menu is open and started again when it closes, the soft
# reset ends the run and each end screen stays its ten seconds.
file(REMOVE_RECURSE ${OUT})
file(MAKE_DIRECTORY ${OUT})
execute_process(
  COMMAND ${SCENEVIEW} --scene streetview --world --fly RacingLine0 --host-data=${DATA} --host-disc=${DATA}/disc
    --script viewer.drv --host-input=${INPUT} --host-sound-trace=${OUT}/menu.txt --frame-output ${OUT}/menu
    --frames 400
  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "sceneview failed (${status}):\n${out}\n${err}")
endif()
foreach(line "sceneview: soft reset" "sceneview: 2 end screens, 20000 ms")
  string(FIND "${out}" "${line}" at)
  if(at LESS 0)
    message(FATAL_ERROR "no '${line}' in:\n${out}")
  endif()
endforeach()
if(NOT "${err}" STREQUAL "")
  message(FATAL_ERROR "sceneview reported:\n${err}")
endif()
foreach(frame 0020 0112 0140 end)
  if(NOT EXISTS ${OUT}/menu-${frame}.png)
    message(FATAL_ERROR "no frame ${OUT}/menu-${frame}.png")
  endif()
endforeach()
# The music: playing, stopped when START opens the menu, started when START
# closes it, stopped again when the reset's START opens it.
file(STRINGS ${OUT}/menu.txt music REGEX "cmd (playlist-play|music-stop|music-start)|play voice")
string(REPLACE ";" "\n" music "${music}")
string(REGEX MATCH "playlist-play channel 0[^\n]*\n[^\n]*music-start channel 0\n[^\n]*music-stop channel 0\n(.*play voice[^\n]*\n)+[^\n]*music-start channel 0\n[^\n]*music-stop channel 0" order "${music}\n")
if(order STREQUAL "")
  message(FATAL_ERROR "the music does not pause and resume with the menu:\n${music}")
endif()
string(FIND "${music}" "(loop)" looped)
if(NOT looped LESS 0)
  message(FATAL_ERROR "a menu sound loops:\n${music}")
endif()
