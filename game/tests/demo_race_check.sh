#!/usr/bin/env bash
# The attract demo's race on the sample, run to its end by the race's own
# rules (no expiry): six computer-driven cars, the watched player's car
# finishing its laps; the hand-over gives that car's place among the six and
# a best lap; a second run prints the same summary.
# demo_race_check.sh RUNRACE BUILD WORK
set -u
runrace=$1 build=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for run in 1 2; do
  DRAV_BUILD=$build "$runrace" sample --demo --no-frames --work "$work/run$run" > "$work/run$run.out" 2>&1
  rc=$?
  [ $rc -eq 0 ] || fail "demo run $run: status $rc"
  # The first line names the run's own work folder.
  tail -n +2 "$work/run$run.out" > "$work/summary$run.txt"
done
out=$work/run1.out
grep -q "^states: 2 3 5 6 7 8 0 $" "$out" || fail "the demo did not run through to its end: $(grep '^states' "$out")"
cars=$(grep -c "^  place [1-6] car " "$out")
[ "$cars" -eq 6 ] || fail "$cars cars in the summary, not 6"
finished=$(grep -c "^  place [1-6] car [a-z]* finished" "$out")
[ "$finished" -ge 1 ] || fail "no car finished its laps"
place=$(sed -n 's/^  place1 = //p' "$out")
best=$(sed -n 's/^  bestLap1 = //p' "$out")
[ -n "$place" ] && [ "$place" -ge 1 ] && [ "$place" -le 6 ] || fail "the hand-over's place1 is '$place', not 1 to 6"
[ -n "$best" ] && [ "$best" -gt 0 ] || fail "the hand-over's bestLap1 is '$best', not above 0"
cmp -s "$work/summary1.txt" "$work/summary2.txt" || fail "two runs differ: $(diff "$work/summary1.txt" "$work/summary2.txt" | head -5)"

if [ $failures -ne 0 ]; then
  cat "$out"
  exit 1
fi
echo "demo race: place1 $place, bestLap1 $best, $finished of 6 cars finished, two runs the same"
