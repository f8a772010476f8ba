#!/usr/bin/env bash
# The sample race with its players as a whole process: one player stepping
# through the camera settings and using the camera placement tool (its
# console lines), and two players on the split screen, both runs ending
# through the soft reset with status 0 and drawing their frames.
# player_check.sh DRAV CONTENT CAMERA-INPUT TWO-PLAYER-INPUT WORK
set -u
drav=$1 content=$2 camera=$3 two=$4 work=$5
rm -rf "$work" && mkdir -p "$work/one" "$work/two"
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

[ $failures -eq 0 ] && rm -rf "$work/one" "$work/two"
exit $failures
