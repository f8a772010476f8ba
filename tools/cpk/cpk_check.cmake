# Packs two scripts in nested folders, reads them back through the game's
# loader and devices while other files of the same names lie on disk, checks
# that an archive with its tail cut off or a header announcing more than the file
# can hold is refused, and packs and lists more data than the guest could hold.
file(REMOVE_RECURSE ${WORK})
set(src ${WORK}/tree)
file(WRITE ${src}/data/Config/main.drv "// main script\r\ninclude \"tracks/loop.drv\";\n\tvalue = 1;\n")
string(REPEAT "car = \"Supercar\"; speed = 320.5;\n" 300 body)
file(WRITE ${src}/data/Config/tracks/loop.drv "${body}")
file(WRITE ${WORK}/data/data/Config/main.drv "the copy on disk, not the archive's")
file(WRITE ${WORK}/data/data/Config/tracks/loop.drv "the copy on disk")

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE rc OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(rc ${rc} PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

run(${CPK} pack ${src} ${WORK}/data/data/Config/drav.cpk)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpk pack: ${rc}\n${err}")
endif()
run(${CPK} list ${WORK}/data/data/Config/drav.cpk)
if(NOT out MATCHES " +55  DATA\\\\CONFIG\\\\MAIN.DRV\n +9900  DATA\\\\CONFIG\\\\TRACKS\\\\LOOP.DRV\n$")
  message(FATAL_ERROR "cpk list:\n${out}${err}")
endif()

foreach(name main.drv tracks/loop.drv)
  file(REMOVE ${WORK}/out.bin)
  execute_process(COMMAND ${CPK} --host-data=${WORK}/data cat host0:data/Config/drav.cpk ${name} ${WORK}/out.bin
    RESULT_VARIABLE rc OUTPUT_QUIET ERROR_VARIABLE err)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "cpk cat ${name}: ${rc}\n${err}")
  endif()
  execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files ${src}/data/Config/${name} ${WORK}/out.bin
    RESULT_VARIABLE same)
  if(NOT same EQUAL 0)
    message(FATAL_ERROR "cpk cat ${name}: not the packed bytes")
  endif()
endforeach()

file(SIZE ${WORK}/data/data/Config/drav.cpk size)
math(EXPR cut "${size} - 20")
execute_process(COMMAND head -c ${cut} ${WORK}/data/data/Config/drav.cpk OUTPUT_FILE ${WORK}/data/cut.cpk)
run(${CPK} --host-data=${WORK}/data cat host0:cut.cpk main.drv ${WORK}/cut.out /data/Config/)
if(rc EQUAL 0 OR NOT err MATCHES "loadFastFile: host0:cut.cpk: truncated")
  message(FATAL_ERROR "cpk cat of a cut archive: ${rc}\n${out}\n${err}")
endif()
run(${CPK} list ${WORK}/data/cut.cpk)
if(rc EQUAL 0 OR NOT err MATCHES "cut.cpk: truncated")
  message(FATAL_ERROR "cpk list of a cut archive: ${rc}\n${err}")
endif()

# A header that announces far more than its file can unpack to is refused
# before anything is allocated.
file(REMOVE ${WORK}/huge.cpk)
execute_process(COMMAND truncate -s 4096 ${WORK}/huge.cpk)
# total size 1 GB (bytes 4-7: 00 00 00 40)
execute_process(COMMAND printf "\\000\\000\\000\\000\\000\\000\\000\\100" COMMAND dd of=${WORK}/huge.cpk bs=1 conv=notrunc status=none)
run(${CPK} list ${WORK}/huge.cpk)
if(NOT rc EQUAL 1 OR NOT err MATCHES "huge.cpk: its total size of 1073741824 bytes is more than its 0 compressed bytes can hold")
  message(FATAL_ERROR "cpk list of a header announcing 1 GB: ${rc}\n${out}\n${err}")
endif()

# Packing and listing stream their data: 48 MB, more than the guest's memory.
file(REMOVE_RECURSE ${WORK}/big)
file(MAKE_DIRECTORY ${WORK}/big/data)
execute_process(COMMAND truncate -s 48M ${WORK}/big/data/big.bin)
run(${CPK} pack ${WORK}/big ${WORK}/big.cpk)
if(NOT rc EQUAL 0)
  message(FATAL_ERROR "cpk pack of 48 MB: ${rc}\n${err}")
endif()
run(${CPK} list ${WORK}/big.cpk)
if(NOT rc EQUAL 0 OR NOT out MATCHES "\n  50331648  DATA\\\\BIG.BIN\n$")
  message(FATAL_ERROR "cpk list of 48 MB: ${rc}\n${out}${err}")
endif()
file(REMOVE_RECURSE ${WORK}/big ${WORK}/big.cpk)
