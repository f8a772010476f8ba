#!/usr/bin/env bash
# tools/runrace over the sample: the demo's states, hand-over and frames; a
# race outside demo mode showing its standings and replaying after a CROSS
# press until the frame limit ends it; one whose set-up gives the player's car
# to the computer going on to its standings; an input file without port 0 opening
# the pause menu from the first frame; a soft reset at a frame.
# runrace_check.sh RUNRACE BUILD WORK
set -u
runrace=$1 build=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2'"; }

DRAV_BUILD=$build "$runrace" sample --demo --expire 20 --work "$work/demo" > "$work/demo.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "demo run: status $rc"
has "$work/demo.out" "states: 2 3 5 6 7 8 0"
for line in "demo = 1" "raceTime1 = 0" "place1 = 0" "softReset = 0"; do has "$work/demo.out" "  $line"; done
# The demo set-up puts the viewer in demo mode too: no pad, yet no pause menu.
grep -q PAUSED "$work/demo/texts.txt" && fail "the demo without a pad opened the pause menu"
has "$work/demo/texts.txt" '"DEMO'
# The grid with the first countdown disc: the countdown starts after the
# two seconds of fly-in, 60 frames in.
frame=$work/demo/frames/frame00065.png
[ -f "$frame" ] && [ "$(stat -c %s "$frame")" -gt 20000 ] || fail "no drawn countdown frame $frame"

printf '0 0 axis lx 0\n1800 0 press cross\n1810 0 release cross\n' > "$work/cross.in"
DRAV_BUILD=$build "$runrace" sample --setup one-player --input "$work/cross.in" --expire 20 --no-frames \
  --host-max-frames=2100 --work "$work/race" > "$work/race.out" 2>&1
rc=$?
[ $rc -eq 124 ] || fail "a replaying race ended with status $rc, not the frame limit's 124"
has "$work/race.out" "states: 2 3 5 6 7 8 9 2 3"
# The player's car stands (its pad gives no throttle): the computer drivers all
# pass it.
has "$work/race.out" "6th  0:20.00  Red Kestrel"
has "$work/race.out" "none (the run did not reach the front end)"
grep -q '^1[0-9][0-9][0-9] .*"RESULTS' "$work/race/texts.txt" || fail "no standings text in the trace"

# A race outside demo mode whose set-up gives the player's red car to the
# computer: the red car drives its two laps, the race goes on to the finish
# and the standings.
sed 's/^model = red$/model = red\nai = 1/' "$build/content/setups/one-player.setup" > "$work/watch.setup"
grep -q '^ai = 1$' "$work/watch.setup" || fail "no computer-driven set-up made from one-player.setup"
printf '0 0 axis lx 0\n' > "$work/pad.in"
DRAV_BUILD=$build "$runrace" sample --setup "$work/watch.setup" --input "$work/pad.in" --no-frames \
  --host-max-frames=6600 --work "$work/watch" > "$work/watch.out" 2>&1
has "$work/watch.out" "states: 2 3 5 6 7 8 "
grep -q "^  place [1-6] car red finished finish place [1-6] .* laps [0-9]:[0-9.]* [0-9]:[0-9.]*$" "$work/watch.out" ||
  fail "the computer-driven red car did not finish its two laps: $(grep ' car red ' "$work/watch.out")"

# A soft reset during the countdown leaves the race and says so to the front end.
DRAV_BUILD=$build "$runrace" sample --soft-reset 300 --no-frames --work "$work/reset" > "$work/reset.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "soft-reset run: status $rc"
has "$work/reset.out" "states: 2 3 0"
has "$work/reset.out" "  softReset = 1"

printf '0 1 axis lx 0\n' > "$work/port1.in"
DRAV_BUILD=$build "$runrace" sample --input "$work/port1.in" --no-frames --host-max-frames=60 --work "$work/port1" \
  > "$work/port1.out" 2>&1
has "$work/port1.out" "the pause menu will open"
# The first frame the race draws, once the loading screen has closed, shows
# the pause title.
first=$(head -1 "$work/port1/texts.txt" | cut -d' ' -f1)
[ -n "$first" ] || fail "no texts drawn"
grep -q "^$first .*PAUSED" "$work/port1/texts.txt" || fail "no pause title among the first frame's texts"

[ $failures -eq 0 ] && echo "runrace_check: all passed"
exit $failures
