#!/usr/bin/env bash
# ./run.sh's headless race, twice from the built tree: each ends with the
# decoded result and writes the grid, a mid-race and a finish frame, and the
# two summaries (every car's laps and race time, the result) are the same.
#   runsh_check.sh RUN_SH WORK
set -u
runsh=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
fail() { echo "runsh_check: $*" >&2; exit 1; }
for run in 1 2; do
  DRAV_BUILT=1 DRAV_RACE_OUT="$work/race$run" DRAV_STATE="$work/state$run" "$runsh" > "$work/out$run" 2>&1 ||
    { cat "$work/out$run" >&2; fail "run $run ended with status $?"; }
  grep -q '^place1 = [1-6]$' "$work/out$run" || fail "run $run printed no decoded result"
  [ "$(grep -c ': lap 2 in ' "$work/out$run")" -eq 6 ] || fail "run $run: not every car finished its second lap"
  frames=$work/race$run/frames
  count=$(ls "$frames" | wc -l)
  [ "$count" -ge 60 ] || fail "run $run wrote $count frames"
  # The grid at the countdown, the race half-way and the finish banner: whole
  # pictures, not one colour.
  for f in frame00090.png frame01500.png "$(ls "$frames" | tail -1)"; do
    [ "$(stat -c %s "$frames/$f")" -gt 20000 ] || fail "run $run: $f is missing or nearly empty"
  done
  grep -E ': lap [0-9]+ in |^[a-zA-Z]+[12]? = ' "$work/out$run" | sed 's/^INFO [0-9] *: //' > "$work/summary$run"
done
diff "$work/summary1" "$work/summary2" || fail "the two runs' summaries differ"
echo "runsh_check: two identical races"
