#!/usr/bin/env bash
# Installs what is missing, then builds and runs every test twice: a normal
# build, and an AddressSanitizer + UndefinedBehaviorSanitizer build; then the
# GS tests (its worker threads) in a ThreadSanitizer build; then builds the fuzz
# targets, with the libraries they take, with clang (warnings are errors there)
# and runs each over its seed corpus for a short, fixed time.
#   ./test.sh            every stage
#   ./test.sh normal     the normal build only
#   ./test.sh sanitize   the sanitizer build only
#   ./test.sh threads    the ThreadSanitizer build of the GS tests only
#   ./test.sh fuzz       the clang build and the fuzz runs only
# DRAV_FUZZ_SECONDS (default 30) is each target's time.
# A stage's tests run while the next stage builds; their output follows that
# build. The fuzz runs start once every other test has ended.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$ROOT/scripts-common.sh"
install_missing
which="${1:-all}"
jobs="$(nproc)"
status=0

# The tests running in the background: their stage, process and log.
tests_name="" tests_pid="" tests_log=""
# start_tests NAME LOG COMMAND...: runs a stage's tests in the background.
start_tests() {
  tests_name="$1" tests_log="$2"
  shift 2
  "$@" > "$tests_log" 2>&1 &
  tests_pid=$!
}
# finish_tests: waits for the tests in the background and shows their output.
finish_tests() {
  [ -n "$tests_pid" ] || return 0
  local rc=0
  wait "$tests_pid" || rc=$?
  tests_pid=""
  echo "== $tests_name tests"
  cat "$tests_log"
  [ $rc -eq 0 ] || status=1
}
trap finish_tests EXIT

if [ "$which" = all ] || [ "$which" = normal ]; then
  echo "== normal build"
  build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
  start_tests normal "$ROOT/build/ctest.log" \
    ctest --test-dir "$ROOT/build" -j "$jobs" --output-on-failure --timeout 600
fi

# The checking builds keep line tables only (a report's stack still names
# file and line; full debug info of the instrumented code doubles its compile
# time), and their tests' own sources are not optimised.
check_flags="-g1 -O1"
if [ "$which" = all ] || [ "$which" = sanitize ]; then
  echo "== sanitizer build"
  build "$ROOT/build-sanitize" -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$check_flags" \
    -DCMAKE_C_FLAGS_DEBUG="$check_flags" -DDRAV_TEST_OPTIONS=-O0 -DDRAV_SANITIZE=ON -DDRAV_BENCHMARKS=OFF
  finish_tests
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  start_tests sanitizer "$ROOT/build-sanitize/ctest.log" \
    ctest --test-dir "$ROOT/build-sanitize" -j "$jobs" --output-on-failure --timeout 1200
fi

if [ "$which" = all ] || [ "$which" = threads ]; then
  # The tests that run the GS's worker bands: queued drawing against drawing as
  # primitives come, and the console's GS (as many bands as the machine has);
  # and the frame writer's workers.
  echo "== thread sanitizer build of the GS tests"
  cmake -S "$ROOT" -B "$ROOT/build-tsan" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="$check_flags" \
    -DCMAKE_C_FLAGS_DEBUG="$check_flags" -DDRAV_TEST_OPTIONS=-O0 -DDRAV_TSAN=ON -DDRAV_BENCHMARKS=OFF >/dev/null
  cmake --build "$ROOT/build-tsan" -j "$jobs" --target gs_tests
  finish_tests
  start_tests "thread sanitizer" "$ROOT/build-tsan/ctest.log" \
    env TSAN_OPTIONS="halt_on_error=1" ctest --test-dir "$ROOT/build-tsan" -j "$jobs" -R '^(QueuedDrawing|GsPrivileged|FrameWriter)[.]' \
    --output-on-failure --timeout 1200
fi

if [ "$which" = all ] || [ "$which" = fuzz ]; then
  echo "== clang build and fuzz runs"
  if CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_CXX_FLAGS_DEBUG="$check_flags" -DCMAKE_C_FLAGS_DEBUG="$check_flags" -DCMAKE_CXX_FLAGS=-Werror \
    -DDRAV_SANITIZE=ON -DDRAV_FUZZ=ON -DDRAV_BENCHMARKS=OFF >/dev/null &&
    cmake --build "$ROOT/build-fuzz" -j "$jobs" --target fuzz_targets; then
    finish_tests
    run_fuzz_targets "$ROOT/build-fuzz" "${DRAV_FUZZ_SECONDS:-30}" || status=1
  else
    status=1
  fi
fi

finish_tests
exit $status
