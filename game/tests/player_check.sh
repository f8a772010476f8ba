#!/usr/bin/env bash
# The sample race with its players as a whole process: one player stepping
# through the camera settings and using the camera placement tool (its
# console lines), two players on the split screen from the command line and
# from a packed set-up, each run ending through the soft reset with status 0
# and drawing its frames; three scripted laps of the ring launched with a
# set-up that names a high-score group leave the player's lap and race
# records in the saved tables.
# player_check.sh DRAV PACKARGS IOPFILE CONTENT EXAMPLES WORK
set -u
drav=$1 packargs=$2 iopfile=$3 content=$4 examples=$5 work=$6
camera=$examples/camera-button.in two=$examples/two-players.in
rm -rf "$work" && mkdir -p "$work/one" "$work/two" "$work/setup"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2'"; }

timeout 300 "$drav" -h -t sample --host-data="$content" --host-clock=virtual --host-input="$camera" \
  --host-frames="$work/one" > "$work/one.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "one player: status $rc"
for line in "line=" ", dist=" "NewCamera1 =    { " "follow( seq, " "BYE....."; do has "$work/one.out" "$line"; done
[ "$(ls "$work/one" | wc -l)" -gt 100 ] || fail "one player: too few frames"

timeout 300 "$drav" -h -t sample --two-players --host-data="$content" --host-clock=virtual --host-input="$two" \
  --host-frames="$work/two" > "$work/two.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "two players: status $rc"
has "$work/two.out" "BYE....."
grep -qF "FATAL" "$work/two.out" && fail "two players: $(grep -F -A2 FATAL "$work/two.out")"
last=$(ls "$work/two" | tail -1)
[ -n "$last" ] && [ "$(stat -c %s "$work/two/$last")" -gt 20000 ] || fail "two players: the last frame looks blank"

# The front end's set-up with two human drivers: the script makes two players.
setup=$("$packargs" setup "$examples/two-players.setup" 2>/dev/null)
[ "${setup:0:1}" = '$' ] || fail "packargs setup gave '$setup'"
cp -r "$content/state" "$work/state"
timeout 300 "$drav" -h "$setup" --host-data="$content" --host-state="$work/state" --host-clock=virtual \
  --host-input="$two" --host-frames="$work/setup" > "$work/setup.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "two players from the set-up: status $rc"
has "$work/setup.out" "sample.drv: sample, language EN"
grep -qF "FATAL" "$work/setup.out" && fail "set-up: $(grep -F -A2 FATAL "$work/setup.out")"
[ "$(ls "$work/setup" | wc -l)" -gt 100 ] || fail "two players from the set-up: too few frames"

# The ring's laps: one race record and three lap records, "*play1" with the
# car's description, in the tables the hand-over saves.
setup=$("$packargs" setup "$examples/ring.setup" 2>/dev/null)
rm -rf "$work/state" && cp -r "$content/state" "$work/state"
timeout 300 "$drav" -h -vvv "$setup" --host-data="$content" --host-state="$work/state" --host-clock=virtual \
  --host-input="$examples/ring-lap.in" > "$work/ring.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "ring with a set-up: status $rc"
has "$work/ring.out" "red: lap 3 in "
"$iopfile" read highscores.dat --host-state="$work/state" 2>/dev/null | tr '\0' '\n' > "$work/scores"
records=$(grep -c '^\*play1$' "$work/scores")
[ "$records" -eq 4 ] || fail "the saved tables hold $records records of *play1, not 4"
has "$work/scores" "Ring Red"

[ $failures -eq 0 ] && rm -rf "$work/one" "$work/two" "$work/setup" "$work/state"
exit $failures
