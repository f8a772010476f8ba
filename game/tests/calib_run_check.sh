#!/usr/bin/env bash
# The calibration run as a player starts it: both test cars drive on the test
# area, the turning driver's two lines on the screen, "calibration done" with
# the file's name, both calibration files whole, status 0. Over a copy of the
# content, so the run's files stay out of the build's.
# calib_run_check.sh DRAV CONTENT WORK
set -u
drav=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work" && cp -r "$content" "$work/content"
timeout 300 "$drav" -h -t calib --host-data="$work/content" --host-clock=virtual \
  --host-text-trace="$work/trace" > "$work/out" 2>&1
rc=$?
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
[ $rc -eq 0 ] || fail "calib run: status $rc"
for line in "calibration done host0:data/Cars/turning.cal" "BYE....."; do
  grep -qF -- "$line" "$work/out" || fail "no '$line'"
done
grep -qE '"Target +Speed= *[0-9]+MPH Steering= *[0-9.]+%\\x0ACurrent Speed= *[0-9]+MPH err=' "$work/trace" ||
  fail "no turning driver text on the screen"
cars="$work/content/data/Cars"
for kind in ACCEL BRAKING; do
  grep -q "^$kind [0-9.]* [0-9.-]*$" "$cars/braking.cal" 2>/dev/null || fail "braking.cal: no $kind lines"
done
grep -q "^TURNING [0-9.]* [0-9.-]* [0-9.e-]*$" "$cars/turning.cal" 2>/dev/null || fail "turning.cal: no TURNING lines"
# Points from more than one speed row.
[ "$(cut -d" " -f2 "$cars/turning.cal" | sort -u | wc -l)" -gt 2 ] || fail "turning.cal: one speed row only"
[ $failures -eq 0 ] || { grep -v "^Heap top" "$work/out" | tail -40; exit 1; }
echo "calibration run done"
