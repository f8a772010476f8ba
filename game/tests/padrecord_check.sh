#!/usr/bin/env bash
# tools/padrecord records the ./run.sh race's pad script afresh: the same
# script as the one checked in, which ./run.sh plays (so the recorded race is
# still the one the script drives; when the car, circuit or drivers change,
# record it again as tools/padrecord says).
#   padrecord_check.sh PADRECORD BUILD SETUP SCRIPT WORK
set -u
padrecord=$1 build=$2 setup=$3 script=$4 work=$5
rm -rf "$work" && mkdir -p "$work"
DRAV_BUILD=$build "$padrecord" "$setup" "$work/recorded.in" > "$work/out" 2>&1 || { cat "$work/out"; exit 1; }
if ! diff -q "$script" "$work/recorded.in" > /dev/null; then
  echo "FAIL: the race recorded now differs from $script (first differences below); record it again with tools/padrecord"
  diff "$script" "$work/recorded.in" | head -20
  exit 1
fi
echo "padrecord_check: $(grep -c '' "$script") lines recorded again, the same"
