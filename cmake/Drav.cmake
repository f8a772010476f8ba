# Shared build settings and helpers of the project.

set(DRAV_WARNINGS -Wall -Wextra)
# Reproducible floating point: no contraction into fused multiply-add, no fast-math.
set(DRAV_FP_FLAGS -ffp-contract=off -fno-fast-math)

add_compile_options(${DRAV_WARNINGS} ${DRAV_FP_FLAGS})

# The guest memory map sits in the low 2 GB: executables are position-dependent
# with their text above its highest range (the scratch pad at 0x70000000), so
# that the host's randomised program break, which starts above the program,
# never lands on a guest range.
# Position-dependent code must lie in the low 2 GB: above the scratch pad that
# leaves 128 MB, which the sanitizer's instrumented test programs outgrow, so
# those start in the free range between the uncached views and the scratch pad
# (their allocator maps its own memory, away from the guest map).
set(CMAKE_POSITION_INDEPENDENT_CODE OFF)
if(DRAV_SANITIZE)
  add_link_options(-no-pie -Wl,-Ttext-segment=0x40000000)
else()
  add_link_options(-no-pie -Wl,-Ttext-segment=0x78000000)
endif()
add_compile_options(-fno-pie)

if(DRAV_SANITIZE)
  add_compile_options(-fsanitize=address,undefined -fno-sanitize-recover=all -fno-omit-frame-pointer)
  add_link_options(-fsanitize=address,undefined -fno-sanitize-recover=all)
  add_compile_definitions(DRAV_SANITIZE=1)
endif()

# ThreadSanitizer (-DDRAV_TSAN=ON), for the GS's worker threads; not with DRAV_SANITIZE.
option(DRAV_TSAN "Build with ThreadSanitizer" OFF)
if(DRAV_TSAN)
  add_compile_options(-fsanitize=thread -fno-omit-frame-pointer)
  add_link_options(-fsanitize=thread)
endif()

find_program(CCACHE_PROGRAM ccache)
if(CCACHE_PROGRAM)
  set(CMAKE_C_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
  set(CMAKE_CXX_COMPILER_LAUNCHER ${CCACHE_PROGRAM})
endif()

# drav_library(name SOURCES... [DEPS libs...])
# A static library of one unit folder; its headers are included as
# "<folder>/<Header>.h" from the source root.
function(drav_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR}/generated)
  if(ARG_DEPS)
    target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  endif()
  # The libraries below the game call each other both ways (util and Lumo), and an
  # archive member taken late for a weak symbol can need one already passed: the
  # linker goes round such a cycle three times.
  set_property(TARGET ${name} PROPERTY LINK_INTERFACE_MULTIPLICITY 3)
endfunction()

# Compile options of the tests' own sources (not of the libraries they test):
# the sanitizer builds compile them unoptimised, which takes a quarter of the
# time and checks the same.
set(DRAV_TEST_OPTIONS "" CACHE STRING "Compile options of the tests' own sources")

# DRAV_TEST_SOURCES, set in a unit folder: sources that each test, benchmark and
# fuzz target of the folder takes too (the registration of the loadable classes
# its tests use, before main).

# drav_test(name SOURCES... [DEPS libs...])
# A GoogleTest executable run through CTest. Its main maps the guest memory.
function(drav_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${DRAV_TEST_SOURCES})
  target_compile_options(${name} PRIVATE ${DRAV_TEST_OPTIONS})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ee_testmain GTest::gtest GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ENVIRONMENT "DRAV_TEST=1")
endfunction()

# drav_benchmark(name SOURCES... [DEPS libs...])
function(drav_benchmark name)
  if(NOT DRAV_BENCHMARKS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES} ${DRAV_TEST_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} benchmark::benchmark)
endfunction()

include(GoogleTest)

# drav_refusal_test(name EXPECT COMMAND...): the command (a tool given a bad
# argument or file) must fail, without a crash, saying what matches EXPECT on
# standard error. It runs in the tool's build directory.
function(drav_refusal_test name expect)
  list(JOIN ARGN "|" command)
  add_test(NAME ${name} COMMAND ${CMAKE_COMMAND} "-DCOMMAND=${command}" "-DEXPECT=${expect}"
    -DWORKING_DIRECTORY=${CMAKE_CURRENT_BINARY_DIR} -P ${CMAKE_SOURCE_DIR}/cmake/ExpectRefusal.cmake)
endfunction()

# drav_glob_library(name [DEPS libs...]): a library of every .cpp in the folder,
# and a test executable <name>_tests of every .cpp in its tests/ folder (benchmarks,
# files ending in Benchmark.cpp, excluded). For folders that several units fill.
function(drav_glob_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;TEST_DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.c)
  if(NOT sources)
    # Nothing built here yet: the name still links.
    add_library(${name} INTERFACE)
    target_link_libraries(${name} INTERFACE ${ARG_DEPS})
    return()
  endif()
  drav_library(${name} SOURCES ${sources} DEPS ${ARG_DEPS})
  file(GLOB tests CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/tests/*Test.cpp)
  if(tests)
    drav_test(${name}_tests SOURCES ${tests} DEPS ${name} ${ARG_TEST_DEPS})
  endif()
endfunction()

# Fuzzing with libFuzzer (clang): -DDRAV_FUZZ=ON instruments every unit for
# coverage and builds the fuzz targets (target `fuzz_targets`), best with
# -DDRAV_SANITIZE=ON. build/fuzz_targets.txt lists each target's program and
# seed corpus, one "PROGRAM CORPUS-DIRS MAX-LEN" line each (the directories
# joined by commas).
option(DRAV_FUZZ "Build the libFuzzer targets (clang)" OFF)
if(DRAV_FUZZ)
  if(NOT CMAKE_CXX_COMPILER_ID MATCHES "Clang")
    message(FATAL_ERROR "DRAV_FUZZ needs clang")
  endif()
  add_compile_options(-fsanitize=fuzzer-no-link)
  add_link_options(-fsanitize=fuzzer-no-link)
  add_custom_target(fuzz_targets)
endif()

# drav_fuzz(name CORPUS dirs... [MAX_LEN bytes] SOURCES... [DEPS libs...])
# A fuzz target. Its harness defines fuzzTarget(data, size) (console/ee/FuzzMain.h)
# where DRAV_FUZZ_TARGET is defined: the same source serves the unit tests.
function(drav_fuzz name)
  if(NOT DRAV_FUZZ)
    return()
  endif()
  cmake_parse_arguments(ARG "" "MAX_LEN" "CORPUS;SOURCES;DEPS" ${ARGN})
  if(NOT ARG_MAX_LEN)
    set(ARG_MAX_LEN 4096)
  endif()
  add_executable(${name} ${ARG_SOURCES} ${DRAV_TEST_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} ee_fuzzmain -fsanitize=fuzzer)
  target_compile_definitions(${name} PRIVATE DRAV_FUZZ_TARGET=1)
  add_dependencies(fuzz_targets ${name})
  list(JOIN ARG_CORPUS "," corpus)
  set_property(GLOBAL APPEND PROPERTY DRAV_FUZZ_LIST "$<TARGET_FILE:${name}> ${corpus} ${ARG_MAX_LEN}")
endfunction()

function(drav_write_fuzz_list)
  get_property(entries GLOBAL PROPERTY DRAV_FUZZ_LIST)
  list(JOIN entries "\n" text)
  file(GENERATE OUTPUT ${CMAKE_BINARY_DIR}/fuzz_targets.txt CONTENT "${text}\n")
endfunction()
if(DRAV_FUZZ)
  cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL drav_write_fuzz_list)
endif()
