#!/usr/bin/env bash
# Picture tests as whole processes, each run twice: what they draw for a look
# is in the build's picture folder under the same names both times, and
# nothing is left in the temporary folder.
# pictures_check.sh PICTURES WORK (TEST FILTER PICTURE)...; PICTURE "" for a
# test that draws nothing for a look.
set -u
pictures=$1 work=$2
shift 2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
while [ $# -ge 3 ]; do
  test=$1 filter=$2 picture=$3
  shift 3
  rm -rf "$work" && mkdir -p "$work/tmp"
  for run in 1 2; do
    [ -z "$picture" ] || rm -f "$pictures/$picture"
    TEST_TMPDIR="$work/tmp/" "$test" --gtest_filter="$filter" > "$work/out" 2>&1 || fail "$filter: run $run: $(tail -5 "$work/out")"
    [ -z "$picture" ] || [ -s "$pictures/$picture" ] || fail "$filter: run $run wrote no $pictures/$picture"
    left=$(ls -A "$work/tmp")
    [ -z "$left" ] || fail "$filter: run $run left in the temporary folder: $left"
    ls "$pictures" > "$work/after$run"
  done
  cmp -s "$work/after1" "$work/after2" || fail "$filter: the second run changed the folder's names: $(diff "$work/after1" "$work/after2")"
done
[ $failures -eq 0 ] && echo "all picture folder checks passed"
exit $((failures > 0))
