#!/usr/bin/env bash
# The calibration set-up as the game loads it: its scripts and the test
# drivers' classes found, the test area loaded, left through the scripted
# soft reset with status 0.
# calib_check.sh DRAV CONTENT INPUT WORK
set -u
drav=$1 content=$2 input=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
timeout 300 "$drav" -h -t calib --host-data="$content" --host-clock=virtual --host-input="$input" > "$work/out" 2>&1
rc=$?
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ $rc -eq 0 ] || fail "calib run: status $rc"
for line in "calib.drv: calib, language US" "Load done in " "BYE....."; do
  grep -qF -- "$line" "$work/out" || fail "no '$line'"
done
# Every warning but the missing high scores (the run has no state seed).
grep "WARNING" "$work/out" | grep -vF "High scores file not found" && fail "warnings in the calib run"
[ $failures -eq 0 ] || { cat "$work/out"; exit 1; }
echo "calib set-up loaded"
