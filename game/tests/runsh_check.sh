#!/usr/bin/env bash
# ./run.sh's headless race, twice from the built tree: one player's car
# driven by its recorded pad script against five computer drivers, the
# results left for the replay and the race quit through the pause menu. Each
# run ends with the decoded result and writes the grid, mid-race, standings
# and results frames, keeps the ghost's lap and saves the player's records;
# its summary (every car's laps and race time, the
# places, the decoded result) is the golden file's, the same in both runs.
#   runsh_check.sh RUN_SH GOLDEN WORK
set -u
runsh=$1 golden=$2 work=$3
rm -rf "$work"
mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# A whole picture of the display's size: PNG's header width and height, and
# a compressed size no flat or nearly flat picture reaches.
picture() {
  local file=$1 what=$2
  [ -f "$file" ] || { fail "$what: no frame"; return; }
  local size
  size=$(od -An -tx1 -j16 -N8 "$file" | tr -d ' \n')
  [ "$size" = 0000028000000180 ] || [ "$size" = 00000280000001c0 ] || fail "$what: $file is not 640 by 384 or 448 ($size)"
  [ "$(stat -c %s "$file")" -gt 20000 ] || fail "$what: $file is nearly empty"
}
for run in 1 2; do
  out=$work/race$run
  DRAV_BUILT=1 DRAV_RACE_OUT="$out" DRAV_STATE="$work/state$run" "$runsh" > "$work/out$run" 2>&1
  status=$?
  [ $status -eq 0 ] || { tail -20 "$work/out$run"; fail "run $run ended with status $status"; continue; }
  grep -q '^place1 = [1-6]$' "$work/out$run" || fail "run $run printed no decoded result"
  [ "$(grep -c ': lap 2 in ' "$work/out$run")" -eq 6 ] || fail "run $run: not every car finished its second lap"
  # The race, its standings, the replay's start, the quit from the menu.
  states=$(sed -n 's/.*race state \([0-9]*\) (.*/\1/p' "$out/log" | tr '\n' ' ')
  [ "$states" = "2 3 5 6 7 8 9 2 3 5 6 0 " ] || fail "run $run went through the states $states"
  grep -q 'PAUSED\\x0A.*Quit Replay' "$out/texts.txt" || fail "run $run: the pause menu was not shown in the replay"
  # The best lap kept for the ghost, and the records saved at the hand-over.
  [ -s "$work/state$run/iop/ghost.gst" ] || fail "run $run left no ghost file"
  grep -q '\*play1' "$work/state$run/iop/highscores.dat" || fail "run $run saved no record of the player"
  frames=$out/frames
  picture "$(ls "$frames"/frame*-grid.png 2>/dev/null | head -1)" "run $run grid"
  picture "$(ls "$frames"/frame*-standings.png 2>/dev/null | head -1)" "run $run standings"
  picture "$(ls "$frames"/frame*-results.png 2>/dev/null | head -1)" "run $run results"
  picture "$frames/frame01500.png" "run $run mid-race"
  # The standings as they opened (the first cars in) and the results (all
  # six), drawn over those frames.
  grep -q '"RESULTS\\x0A \\x0A.*1st.*2nd' "$out/texts.txt" || fail "run $run: no standings text"
  grep -q '"RESULTS\\x0A.*\\x096th\\x09' "$out/texts.txt" || fail "run $run: no results text with all six cars"
  { grep -E ': lap [0-9]+ in ' "$out/log" | sed 's/^INFO [0-9] *: //'
    sed -n 's/.*race result: //p' "$out/log"
    sed -n '/^softReset = /,/^debugMenu1 = /p' "$out/log"; } > "$work/summary$run"
done
if [ -f "$work/summary1" ]; then
  diff "$golden" "$work/summary1" > "$work/golden.diff" ||
    { cat "$work/golden.diff"; fail "the race is not the golden one (re-record with tools/padrecord, then copy $work/summary1 to $golden)"; }
  [ -f "$work/summary2" ] && ! diff "$work/summary1" "$work/summary2" && fail "the two runs' summaries differ"
fi
[ $failures -eq 0 ] && echo "runsh_check: two identical races, the golden one"
exit $failures
