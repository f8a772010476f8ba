#!/bin/bash
# A damaged ghost file plays up to the damage with a warning naming the file;
# one cut inside its samples (fewer bytes than its header claims) is refused,
# naming the file. Arguments: sceneview, the examples folder, a work folder.
set -u
sceneview=$1 examples=$2 work=$3
mkdir -p "$work"
fail() { echo "ghost_damage: $*"; exit 1; }

cp "$examples/lap.gst" "$work/damaged.gst"
# The first sample's flags byte gets a bit the recorder never writes.
printf '\xc0' | dd of="$work/damaged.gst" bs=1 seek=280 conv=notrunc status=none
out=$("$sceneview" --scene streetcircuit --world --ghost "$work/damaged.gst" --frames 4 2>&1) ||
  fail "the damaged ghost stopped the run: $out"
grep -q "the ghost file $work/damaged.gst is damaged after 0 of its [0-9]* sample bytes; its playback ends there" <<<"$out" ||
  fail "no warning naming the damaged file: $out"

head -c 1000 "$examples/lap.gst" >"$work/cut.gst"
if out=$("$sceneview" --scene streetcircuit --world --ghost "$work/cut.gst" --frames 4 2>&1); then
  fail "the cut ghost was accepted: $out"
fi
grep -q "sceneview: --ghost: the ghost file $work/cut.gst claims [0-9]* sample bytes, but 720 follow its header" <<<"$out" ||
  fail "no refusal naming the cut file: $out"
echo "ghost_damage: both refused as they should be"
