#!/usr/bin/env bash
# The sample track as a whole process: loaded from its PSX2 folders, drawn
# into frames with the statistics line, its menu sounds loaded, left through
# the scripted soft reset with status 0; a missing QZ file stops the load naming it.
# The sample script's include finds the packed controller layout, and the full
# throttle script ends through its soft reset too.
# sample_check.sh DRAV CONTENT INPUT WORK CPK FULL-THROTTLE-INPUT
set -u
drav=$1 content=$2 input=$3 work=$4 cpk=$5 full=$6
rm -rf "$work" && mkdir -p "$work/frames"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2'"; }

timeout 300 "$drav" -h -t sample --host-data="$content" --host-clock=virtual --host-input="$input" \
  --host-frames="$work/frames" --host-sound-trace="$work/sound" > "$work/out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "sample run: status $rc"
for line in "sample.drv: sample, language US" "Load done in " "BYE....."; do has "$work/out" "$line"; done
# The pause menu's sounds are in the content and load.
for sound in hover click back; do has "$work/sound" "(data/menu/$sound.wav)"; done
# Every car's sources: the engine loops started, the hits and scrapes loaded.
for sound in engine_low engine_mid engine_high gearbox road_asphalt squeal hit_metal scrape_metal; do
  has "$work/sound" "(data/cars/$sound.wav)"
done
[ "$(grep -c "cmd play voice [0-9]* 'data/cars/engine_mid.wav' mode 0 (keep)" "$work/sound")" -eq 6 ] ||
  fail "not every car's engine was started"
frames=$(ls "$work/frames" | wc -l)
[ "$frames" -gt 10 ] || fail "only $frames frames written"
# A drawn frame of the circuit is far larger than the blank ones before it.
last=$(ls "$work/frames" | tail -1)
[ "$(stat -c %s "$work/frames/$last")" -gt 20000 ] || fail "the last frame $last looks blank"
rm -rf "$work/frames"

timeout 300 "$drav" -h -t sample --host-data="$content" --host-clock=virtual missing.qz > "$work/missing" 2>&1
rc=$?
[ $rc -ne 0 ] || fail "a missing QZ file gave status 0"
has "$work/missing" "./PSX2/missing.qz: cannot open the file"

# The include "../controls.drv" of the sample's folder, as the script reads it.
"$cpk" --host-data="$content" cat host0:data/Config/drav.cpk ../controls.drv "$work/controls.drv" \
  /data/Config/sample > /dev/null 2>&1 || fail "the archive has no ../controls.drv beside the sample's folder"
[ -f "$work/controls.drv" ] && has "$work/controls.drv" "mapControl(PAD, UI_CAR_THROTTLE"
grep -qF "include file" "$work/out" && fail "the sample script's include failed: $(grep -F "include file" "$work/out")"

timeout 300 "$drav" -h -t sample --host-data="$content" --host-clock=virtual --host-input="$full" > "$work/full" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "full-throttle run: status $rc"
has "$work/full" "BYE....."

[ $failures -eq 0 ] && echo "sample_check: all passed"
exit $failures
