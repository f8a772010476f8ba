#!/usr/bin/env bash
# A race outside demo mode replays again and again: after the first replay
# the game's memory must not grow. Every heap top the game reports from the
# third start of the race on is the same; a restart that allocates shows as a
# higher top at each cycle, and the run would end out of memory in the end.
# replay_memory_check.sh RUNRACE BUILD WORK
set -u
runrace=$1 build=$2 work=$3
rm -rf "$work" && mkdir -p "$work"

DRAV_BUILD=$build "$runrace" sample --setup one-player --expire 10 --no-frames --host-max-frames=9000 \
  --work "$work/race" > "$work/race.out" 2>&1
rc=$?
log=$work/race/log
if [ $rc -ne 124 ]; then
  echo "FAIL: the replaying race ended with status $rc, not the frame limit's 124"
  cat "$work/race.out"
  exit 1
fi
# The heap tops reported after the third fly-in, and how many fly-ins follow it.
tops=$(awk '/race state 2 \(fly-in\)/ { ++starts } starts >= 3 && /^Heap top: / { print $3 }' "$log")
later=$(grep -c 'race state 2 (fly-in)' "$log")
if [ "$later" -lt 6 ] || [ -z "$tops" ]; then
  echo "FAIL: $later starts of the race and heap tops '$tops': too few to compare"
  exit 1
fi
distinct=$(printf '%s\n' $tops | sort -u | wc -l)
if [ "$distinct" -ne 1 ]; then
  echo "FAIL: the heap top grows over $((later - 2)) replays: $(printf '%s\n' $tops | uniq | tr '\n' ' ')"
  exit 1
fi
echo "replay_memory_check: the heap top stays at $(printf '%s\n' $tops | head -1) over $((later - 2)) replays"
