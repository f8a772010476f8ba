#!/usr/bin/env bash
# Scripted laps on the ring as a whole process: the laps are counted (the
# lap lines of -vvv) and the best one is kept in iop$ghost.gst with its
# 280-byte header; the next start reports a damaged ghost file by name and
# runs without it.
# ring_check.sh DRAV CONTENT LAP-INPUT SHORT-INPUT WORK
set -u
drav=$1 content=$2 laps=$3 short=$4 work=$5
rm -rf "$work" && mkdir -p "$work/state"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2'"; }

timeout 300 "$drav" -h -vvv -t ring --host-data="$content" --host-clock=virtual --host-input="$laps" \
  --host-state="$work/state" > "$work/out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "ring run: status $rc"
for n in 1 2 3; do has "$work/out" "red: lap $n in "; done
ghost=$work/state/iop/ghost.gst
if [ -f "$ghost" ]; then
  size=$(stat -c %s "$ghost")
  [ "$(head -c 4 "$ghost")" = "GSFK" ] || fail "the ghost file does not start with GSFK"
  # The second word: the sample bytes after the 280-byte header.
  count=$(od -An -t d4 -j 4 -N 4 "$ghost" | tr -d ' ')
  [ "$count" -gt 0 ] && [ $((count + 280)) -eq "$size" ] || fail "ghost file of $size bytes claims $count samples"
  [ "$(dd if="$ghost" bs=1 skip=24 count=6 2>/dev/null)" = "Sample" ] || fail "the header lacks the car type name"
else
  fail "no ghost file written"
fi

# Damaged: cut inside its header. The next start says so and goes on.
[ -f "$ghost" ] && head -c 100 "$ghost" > "$work/cut" && mv "$work/cut" "$ghost"
timeout 300 "$drav" -h -t ring --host-data="$content" --host-clock=virtual --host-input="$short" \
  --host-state="$work/state" > "$work/damaged" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "run with a damaged ghost: status $rc"
has "$work/damaged" "iop\$ghost.gst is shorter than its 280-byte header (100 bytes): it is ignored"
has "$work/damaged" "BYE....."

[ $failures -eq 0 ] && echo "ring_check: all passed"
exit $failures
