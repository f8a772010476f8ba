#!/usr/bin/env bash
# Force feedback through a race and its replay (examples/force-feedback.setup,
# the race ended at 20 s, CROSS at the standings, the run cut in the replay).
# With a wheel in port 0 (examples/wheel-wall.in): its force feedback is
# switched on, the race plays preset effects and updates the centring spring,
# the replay keeps to the recorded race and its spring is the passive one whose
# offset follows the replayed steering (full left lock, half right, half
# left). With the pad alone (examples/pad-wall.in): the large motor's byte
# follows the contacts in the race, and the replay sends nothing but zeros.
# force_feedback_check.sh RUNRACE BUILD EXAMPLES WORK
set -u
runrace=$1 build=$2 examples=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

race() {  # NAME INPUT TRACE-OPTION
  DRAV_BUILD=$build "$runrace" sample --setup "$examples/force-feedback.setup" --input "$examples/$2" --expire 20 \
    --no-frames --host-max-frames=3000 "$3=-" --work "$work/$1" > "$work/$1.out" 2>&1
  local rc=$?
  [ $rc -eq 124 ] || fail "$1 run: status $rc, not the frame limit's 124"
  grep -q "race state 9 (replay)" "$work/$1/log" || fail "$1 run: the replay never started"
  grep "leaves the recorded race\|replay buffer" "$work/$1/log" && fail "$1 run: the replay left the race"
  # The replay's race runs to the frame limit, not to a finish of its own.
  sed -n '/race state 9/,$p' "$work/$1/log" | grep -q "race state 7" && fail "$1 run: the replay finished early"
}

race wheel wheel-wall.in --host-wheel-trace
log=$work/wheel/log
grep "lgDevSetDeviceProperty 1 2 " "$log" | tail -1 | grep -q " 2 0$" || fail "the wheel's force feedback stays off"
spring=$(sed -n 's/^lgDevSetForceEffect 1 effect \([0-9]*\) type 7:.*/\1/p' "$log" | head -1)
[ -n "$spring" ] || fail "no centring spring made"
# Each spring update: offset, coefficient, saturation (fields 10, 12, 14).
updates() { awk -v part="$1" -v id="$spring" '/race state 9/ { replay = 1 }
  (replay == (part == "replay")) && $1 == "done" && $2 == "lgDevASetForceEffect" && $5 == id { print $10, $12, $14 }' "$log"; }
updates race > "$work/race-spring.txt"
updates replay > "$work/replay-spring.txt"
presets=$(sed '/race state 9/,$d' "$log" | grep -c "^lgDevAStartForceEffect 1 effect [0-9]*$")
[ "$presets" -ge 5 ] || fail "only $presets preset effects in the race"
n=$(wc -l < "$work/race-spring.txt")
[ "$n" -ge 20 ] || fail "only $n spring updates in the race"
awk '$2 != 120' "$work/race-spring.txt" | grep -q . || fail "the race's spring is the passive one throughout"
n=$(wc -l < "$work/replay-spring.txt")
[ "$n" -ge 20 ] || fail "only $n spring updates in the replay"
awk '$2 != 120 || $3 != 255' "$work/replay-spring.txt" | grep -q . && fail "a replay spring update is not the passive one"
# The offsets' turns: full left lock, then half right, then half left.
turns=$(awk '$1 <= -100 { s = "-" } $1 >= 100 { s = "+" } $1 > -100 && $1 < 100 { s = "" }
  s != "" && s != last { printf "%s", s; last = s } END { print "" }' "$work/replay-spring.txt")
[ "$turns" = "-+-" ] || fail "the replay's spring offsets turn '$turns', not '-+-' as its steering"
awk '$1 <= -250' "$work/replay-spring.txt" | grep -q . || fail "the replay's spring never holds the full lock"

race pad pad-wall.in --host-pad-trace
# scePadSetActDirect frame F port P, then the small and the large motor's bytes.
sed '/race state 9/,$d' "$work/pad/log" | awk '$1 == "scePadSetActDirect" && $5 == 0 && $7 > 0 { print $7 }' > "$work/rumbles.txt"
n=$(wc -l < "$work/rumbles.txt")
[ "$n" -ge 10 ] || fail "only $n large-motor rumbles in the race"
n=$(sort -u "$work/rumbles.txt" | wc -l)
[ "$n" -ge 3 ] || fail "the large motor's byte takes only $n values in the race"
sed -n '/race state 9/,$p' "$work/pad/log" | awk '$1 == "scePadSetActDirect" && ($6 || $7 || $8 || $9 || $10 || $11)' |
  grep -q . && fail "the pad's motors run in the replay"

[ $failures -eq 0 ] && echo "force_feedback_check: all passed"
exit $failures
