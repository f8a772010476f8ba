#!/usr/bin/env bash
# tools/runrace over the sample with game/examples/lap-and-wall.in to its own
# end: the scripted red car into the wall and round two laps among the
# computer cars, the standings left with CROSS, the whole race replayed with
# the same results, and the soft reset ending the run.
# lap_and_wall_check.sh RUNRACE BUILD LAP_AND_WALL_INPUT WORK
set -u
runrace=$1 build=$2 input=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# The input ends the run; the frame cap only keeps a broken one from running on.
DRAV_BUILD=$build "$runrace" sample --setup one-player --input "$input" --no-frames --host-max-frames=24000 \
  --work "$work/run" \
  > "$work/run.out" 2>&1
status=$?
[ $status -eq 0 ] || fail "runrace ended with status $status"
grep -q "^runrace: one-player on sample, status 0," "$work/run.out" || fail "the game's status: $(head -1 "$work/run.out")"
grep -q "^states: 2 3 5 6 7 8 9 2 3 5 6 7 8 9 .*0 $" "$work/run.out" ||
  fail "the race and its whole replay, then the quit: $(grep '^states:' "$work/run.out")"
grep -q "^  softReset = 1$" "$work/run.out" || fail "the run was not ended by the soft reset"
grep -q "leaves the recorded race" "$work/run/log" && fail "a replayed car left the recorded race: $(grep -m1 "leaves the recorded race" "$work/run/log")"
sed -n 's/.*race result: //p' "$work/run/log" > "$work/results.txt"
[ "$(wc -l < "$work/results.txt")" -eq 12 ] || fail "not the race's and the replay's six results each"
# Every car finishes both laps, the red car too, and the replay's standings
# are the race's.
[ "$(sed -n 1,6p "$work/results.txt" | grep -c ' finished finish place [1-6] .* laps [0-9]:[0-9.]* [0-9]:[0-9.]*$')" -eq 6 ] ||
  fail "a car did not finish its two laps: $(sed -n 1,6p "$work/results.txt")"
[ "$(sed -n 1,6p "$work/results.txt")" = "$(sed -n 7,12p "$work/results.txt")" ] ||
  fail "the replay's results differ from the race's"

# The replay drives the race again, the computer's driving after each finish
# included: the same particle systems start in the same order.
awk -v out="$work/spawns" '/race state 9 /{ n++ } / Car [a-z]*: (smoke|spray|sparks) from / { sub(/.*: Car /, "Car "); print > (out n ".txt") }' \
  "$work/run/log"
[ -s "$work/spawns.txt" ] && cmp -s "$work/spawns.txt" "$work/spawns1.txt" ||
  fail "the replay's particle systems start otherwise than the race's: $(diff "$work/spawns.txt" "$work/spawns1.txt" | head -4 | tr '\n' ' ')"

[ $failures -eq 0 ] && echo "lap_and_wall_check: all passed"
exit $failures
