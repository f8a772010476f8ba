#!/usr/bin/env bash
# tools/runrace over the sample, end to end: two players on a split screen
# with both heads-up displays in the text trace; one player's camera button
# stepping through the camera settings; a scripted race replayed in
# the same run with the same results, no failed position check and its tyre
# smoke's spawn lines; the dusk set-ups' halo queries, one player and two,
# halos read hidden, the spray of the wet patch, the sparks of the ramp and
# the glass pane broken once at dusk, the waiting red car standing still.
# race_views_check.sh RUNRACE BUILD WALL_AND_AWAY_INPUT WORK
set -u
runrace=$1 build=$2 lapInput=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
has() { grep -qE -- "$2" "$1" || fail "$1 lacks /$2/"; }

# The scripted red car's first seconds (into the wall, backed off, away)
# for the first pad; the second pad holds the throttle from the start.
awk '!/^[ \t]*#/ && NF && $1 < 1250' "$lapInput" > "$work/lap.in"
{ cat "$work/lap.in"; printf '0 1 axis lx 0\n302 1 pressure r2 255\n420 1 axis lx -0.2\n440 1 axis lx 0\n'; } | sort -s -n -k1,1 > "$work/two.in"
DRAV_BUILD=$build "$runrace" sample --setup two-players --input "$work/two.in" --host-max-frames=900 \
  --work "$work/two" > "$work/two.out" 2>&1
trace=$work/two/texts.txt
# The first frame drawn from vertical blank 800, the cars on their first lap.
f=$(awk '$1 >= 800 { print $1; exit }' "$trace")
# Each half's lap text, place and times: the top view's at its own rows, the
# bottom view's 224 rows lower.
for y in 8 232; do has "$trace" "^$f [0-9.]+ $y \"LAP 1/2\"$"; done
has "$trace" "^$f"' [0-9.]+ 44 "[1-6](st|nd|rd|th)"$'
has "$trace" "^$f"' [0-9.]+ 268 "[1-6](st|nd|rd|th)"$'
has "$trace" "^$f"' [0-9.]+ 64 "0:0[0-9]\.[0-9]{2}"$'
has "$trace" "^$f"' [0-9.]+ 84 "LAP\\x09 0:0[0-9]\.[0-9]{2}'
# The best lap is the seeded lap table's best, not an empty table's zero.
has "$trace" "^$f"' [0-9.]+ 84 ".*BEST\\x09 0:[0-9]{2}\.[0-9]{2}'
grep -q 'BEST\\x09 0:00\.00' "$trace" && fail "the HUD's best lap reads 0:00.00"
# The speed digits change frame by frame in both views as the cars drive.
for y in 197.2 421.2; do
  n=$(grep -E "^[0-9]+ [0-9.]+ $y \"[0-9]{3}\"$" "$trace" | cut -d' ' -f4 | sort -u | wc -l)
  [ "$n" -ge 10 ] || fail "the speed digits at row $y take $n values"
done
frame=$work/two/frames/frame00400.png
[ -f "$frame" ] && [ "$(stat -c %s "$frame")" -gt 20000 ] || fail "no drawn split-screen frame $frame"

# One player: the camera button (triangle) steps through the sample's four
# settings and back to the first.
{ printf '0 0 axis lx 0\n302 0 pressure r2 200\n'
  for v in 360 420 480 540; do printf '%s 0 press triangle\n%s 0 release triangle\n' $v $((v + 10)); done; } > "$work/camera.in"
DRAV_BUILD=$build "$runrace" sample --input "$work/camera.in" --no-frames --host-max-frames=600 --work "$work/camera" \
  > "$work/camera.out" 2>&1
[ "$(sed -n 's/.*Player 1: camera setting //p' "$work/camera/log" | tr '\n' ,)" = \
  "2 of 4 (farChase),3 of 4 (bumper),4 of 4 (roof),1 of 4 (chase)," ] || fail "the camera button's settings: $(grep 'camera setting' "$work/camera/log")"

# Twelve seconds of race, the standings left with CROSS, the replay.
{ cat "$work/lap.in"; printf '1300 0 press cross\n1310 0 release cross\n'; } > "$work/replay.in"
DRAV_BUILD=$build "$runrace" sample --setup one-player --input "$work/replay.in" --expire 12 --no-frames \
  --host-max-frames=2700 --work "$work/replay" > "$work/replay.out" 2>&1
has "$work/replay.out" "states: 2 3 5 6 7 8 9 2 3 5 6 7 8 9"
# The standings' exit text at the bottom stands clear of the frame line.
grep -q '"CROSS: watch the replay"' "$work/replay/texts.txt" || fail "no exit text under the standings"
grep -q 'fps ' "$work/replay/texts.txt" && fail "the frame line is drawn over the standings"
grep -q "leaves the recorded race" "$work/replay/log" && fail "a replayed car left the recorded race"
# The red car's rear tyre smokes as it pulls away: one line when its system
# starts spawning, in the race and again in the replay, not one per frame.
[ "$(grep -c ': Car red: smoke from Spin_R[LR]_red_[23]$' "$work/replay/log")" -ge 2 ] ||
  fail "the red car's tyre smoke starts $(grep -c 'Car red: smoke from' "$work/replay/log") times, not in race and replay"
[ "$(grep -c ': Car [a-z]*: \(smoke\|spray\|sparks\) from' "$work/replay/log")" -le 40 ] ||
  fail "the particle systems' spawn lines come per frame"
# The replay runs the race again to its standings, the cars braking after
# the time limit included: the same particle systems start in the same order.
awk -v out="$work/spawns" '/race state 9 /{ n++ } / Car [a-z]*: (smoke|spray|sparks) from / { sub(/.*: Car /, "Car "); print > (out n ".txt") }' \
  "$work/replay/log"
[ -s "$work/spawns.txt" ] && cmp -s "$work/spawns.txt" "$work/spawns1.txt" ||
  fail "the replay's particle systems start otherwise than the race's: $(diff "$work/spawns.txt" "$work/spawns1.txt" | tr '\n' ' ')"
sed -n 's/.*race result: //p' "$work/replay/log" > "$work/results.txt"
# Twelve seconds make no whole lap: no car shows a lap time.
grep -q " laps [0-9]" "$work/results.txt" && fail "a lap time of a lap not completed: $(grep -m1 " laps [0-9]" "$work/results.txt")"
[ "$(wc -l < "$work/results.txt")" -ge 12 ] || fail "fewer than two races' results"
[ "$(sed -n 1,6p "$work/results.txt")" = "$(sed -n 7,12p "$work/results.txt")" ] ||
  fail "the replay's results differ from the race's"

# Dusk: the lamps' halos are queried per frame and shown, and some read
# hidden behind what stands in front of them (the field's braking tail
# lamps behind the gantry's board over the start); the red car's wheels throw
# spray on the wet patch past the line and strike sparks as it drives up
# the steel ramp.
DRAV_BUILD=$build "$runrace" sample --setup dusk --no-frames --host-max-frames=1500 --work "$work/dusk" \
  > "$work/dusk.out" 2>&1
# The field drives off round the red car, which stands on its slot until
# its own throttle at vertical blank 900: its speedometer reads 000.
awk '$1 < 900 && $2 == 560 && $3 == 404 && $4 != "\"000\"" { print; exit 1 }' "$work/dusk/texts.txt" > "$work/pushed.txt" ||
  fail "the waiting red car moves before its throttle: $(cat "$work/pushed.txt")"
has "$work/dusk/log" "Car red: halo [0-3] view 1 frame [0-9]+ query at [0-9]+,[0-9]+ shown"
has "$work/dusk/log" "Car [a-z]+: halo [0-3] view 1 frame [0-9]+ (no )?query at -?[0-9]+,-?[0-9]+ hidden behind$"
# A computer car's braking tail lamp near the grid passes behind something
# (the gantry's board over the start, or another car): on consecutive
# frames its halo at full brightness, read covered, then at full
# brightness again.
awk 'match($0, /Car [a-z]+: halo [23] view 1 frame [0-9]+ query at [0-9]+,[0-9]+ (shown 1\.0+|shown|hidden behind$)/) {
       split(substr($0, RSTART, RLENGTH), w, " "); key = w[2] w[4]
       if ($0 ~ /Car red:/) next
       full = $0 ~ /shown 1\.0+$/; covered = $0 ~ /hidden behind$/
       if (w[8] != last[key] + 1) phase[key] = 0
       last[key] = w[8]
       if (full && phase[key] == 2) { found = 1; exit }
       if (full) phase[key] = 1; else if (covered && phase[key] >= 1) phase[key] = 2
     } END { exit !found }' "$work/dusk/log" ||
  fail "no computer car's tail halo goes from full brightness behind something and out again"
# The waiting red car's tail lamps are unlit: their reads say so, and none
# of them is told as hidden behind what covers it.
has "$work/dusk/log" "Car red: halo [23] view 1 frame [0-9]+ query at [0-9]+,[0-9]+ hidden unlit$"
awk 'match($0, /Car red: halo [23] view 1 frame [0-9]+ .* behind$/) { split(substr($0, RSTART), w, " "); if (w[8] < 500) { print; exit 1 } }' \
  "$work/dusk/log" > "$work/unlit-behind.txt" || fail "an unlit tail lamp read as hidden behind: $(cat "$work/unlit-behind.txt")"
has "$work/dusk/log" ": Car red: spray from wetSpray_(FR|FL|RL|RR)_red_[0-9]+$"
has "$work/dusk/log" ": Car red: sparks from Spark_red$"
# The leaders drive through the glass pane while the red car waits: it
# breaks once, however many cars go through it after.
has "$work/dusk/log" 'particle trigger "impactShards@\*": the glass breaks$'
[ "$(grep -c 'the glass breaks$' "$work/dusk/log")" -eq 1 ] ||
  fail "the pane breaks $(grep -c 'the glass breaks$' "$work/dusk/log") times"
# On the split screen each view queries the halos for itself: view 1 and 2.
DRAV_BUILD=$build "$runrace" sample --setup dusk-two --no-frames --host-max-frames=400 --work "$work/dusk-two" \
  > "$work/dusk-two.out" 2>&1
for v in 1 2; do has "$work/dusk-two/log" "Car blue: halo [0-3] view $v frame [0-9]+ query at"; done

# An input file out of order fails the run, and runrace says where.
printf '10 0 axis lx 0\n0 1 axis lx 0\n' > "$work/unsorted.in"
DRAV_BUILD=$build "$runrace" sample --input "$work/unsorted.in" --no-frames --host-max-frames=30 --work "$work/unsorted" \
  > "$work/unsorted.out" 2>&1
has "$work/unsorted.out" "^runrace: console: .*unsorted/race.in:2: frame 0 comes before frame 10"

[ $failures -eq 0 ] && echo "race_views_check: all passed"
exit $failures
