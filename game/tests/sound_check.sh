#!/usr/bin/env bash
# The cars' sounds and the pad's rumble in a race of the sample: car 0 driven
# into the start straight's metal wall and along it (examples/wall-scrape.in).
# The sound trace has every car's engine loops started, car 0's engine pitch
# rising with its speed, metal hits and the metal scrape sounding; with
# vibration on, the pad trace has the large motor's byte following the
# contacts.
# sound_check.sh RUNRACE BUILD DRAV PACKARGS CONTENT EXAMPLES WORK
set -u
runrace=$1 build=$2 drav=$3 packargs=$4 content=$5 examples=$6 work=$7
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

DRAV_BUILD=$build "$runrace" sample --setup one-player --input "$examples/wall-scrape.in" --no-frames \
  --work "$work/race" --host-sound-trace="$work/sound.txt" > "$work/race.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "race run: status $rc"
starts=$(grep -c "cmd play voice [0-9]* 'data/cars/engine_mid.wav' mode 0 (keep)" "$work/sound.txt")
[ "$starts" -eq 6 ] || fail "$starts engines started, not 6"
# Car 0's middle engine loop is the first one loaded.
voice=$(grep -m1 "load-voice .*engine_mid" "$work/sound.txt" | sed 's/.*-> \([0-9]*\) .*/\1/')
low=$(grep "cmd pitch voice $voice " "$work/sound.txt" | awk '{print $6}' | sort -n | head -1)
high=$(grep "cmd pitch voice $voice " "$work/sound.txt" | awk '{print $6}' | sort -n | tail -1)
[ -n "$low" ] && [ "$high" -gt $((low * 2)) ] || fail "car 0's engine pitch went only from '$low' to '$high'"
grep -q "'data/cars/hit_metal.wav' mode 2 (once)" "$work/sound.txt" || fail "no metal hit at the wall"
scrape=$(grep -m1 "load-voice .*scrape_metal" "$work/sound.txt" | sed 's/.*-> \([0-9]*\) .*/\1/')
grep "cmd volume voice $scrape " "$work/sound.txt" | grep -qv "left 0 right 0" || fail "the metal scrape never sounded"

setup=$("$packargs" setup "$examples/vibration.setup" 2> "$work/packargs.err")
timeout 300 "$drav" -h "$setup" --host-data="$content" --host-state="$work/state" --host-clock=virtual \
  --host-input="$examples/wall-scrape.in" --host-pad-trace="$work/pad.txt" > "$work/pad.out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "vibration run: status $rc"
# The large motor's byte of port 0 (the second byte) after the car reaches
# the wall, five seconds in.
rumbles=$(awk '$3 > 300 && $5 == 0 && $7 > 0' "$work/pad.txt" 2>/dev/null | wc -l)
[ "$rumbles" -gt 5 ] || fail "only $rumbles rumbles of the large motor at the wall"

[ $failures -eq 0 ] && echo "sound_check: all passed"
exit $failures
