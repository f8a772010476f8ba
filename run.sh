#!/usr/bin/env bash
# Installs what is missing, builds, and runs the game: ./run.sh [game arguments]
# Without arguments it runs a race of the sample: with a display, one player
# against five computer drivers in a window; without one, the same race
# headless on the virtual clock from a recorded pad script, a PNG each second
# in build/race.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$ROOT/scripts-common.sh"
# DRAV_BUILT=1 runs what is built as it stands (the check of the headless
# race does); DRAV_RACE_OUT and DRAV_STATE move the race's folder and saves.
if [ "${DRAV_BUILT:-0}" != 1 ]; then
  install_missing
  build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
fi
if [ $# -eq 0 ]; then
  [ "${DRAV_BUILT:-0}" = 1 ] || cmake --build "$ROOT/build" -j "$(nproc)" --target content
  content="$ROOT/build/content"
  packargs="$ROOT/build/tools/packargs/packargs"
  # The saves (high-score tables, ghost, records) stay in build/state from
  # run to run; the builder's table seeds it when it holds none.
  state="${DRAV_STATE:-$ROOT/build/state}"
  mkdir -p "$state/iop"
  # A table with no time in it (a damaged one the game replaced with an
  # empty set) could never take a record: it is seeded again too.
  scores="$state/iop/highscores.dat"
  if [ ! -f "$scores" ]; then
    cp "$content/state/iop/highscores.dat" "$scores"
  elif [ -z "$(head -c 54000 "$scores" | tr -d '\0' | head -c 1)" ]; then
    echo "run.sh: $scores holds no records; seeded again from the builder's table"
    cp "$content/state/iop/highscores.dat" "$scores"
  fi
  host=(--host-data="$content" --host-state="$state" --host-exec="$packargs")
  # The stand-in front end leaves one of the builder's loading pictures in
  # GS memory, where the game's loading screen shows it: the first headless,
  # one by the clock's seconds in a window.
  pictures=123456789ABCDE
  picture=1
  [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] || picture=${pictures:$(( $(date +%s) % 14 )):1}
  host+=(--host-front-end-image="$content/data/Config/LSCREEN/LS0$picture.LS")
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    # One player on port 0 (the keyboard, or a gamepad) against five
    # computer drivers, in a window on the real clock; the best lap is kept
    # for the ghost car of the next lap and the next race.
    exec "$ROOT/build/game/drav" -h "$("$packargs" setup "$content/setups/ghost.setup")" \
      "${host[@]}" --host-window
  fi
  # Headless: the same race on the virtual clock, the player's car driven
  # by the pad script recorded from a computer driver on it (tools/padrecord),
  # which then leaves the results, watches some of the replay and quits
  # through the pause menu. A PNG for each second of it (the game draws 30
  # frames a second), and the grid, the standings and the results.
  out="${DRAV_RACE_OUT:-$ROOT/build/race}"
  rm -rf "$out"
  mkdir -p "$out/frames"
  echo "run.sh: a headless race of the sample; frames in $out/frames, the log in $out/log"
  set +e
  packed=$("$packargs" setup "$content/setups/ghost.setup" 2> "$out/packargs.err") || { cat "$out/packargs.err" >&2; exit 2; }
  "$ROOT/build/game/drav" -h -vvv "$packed" --NODEBUG "${host[@]}" \
    --host-clock=virtual --host-input="$content/setups/ghost-race.in" --host-frames="$out/frames" \
    --host-frame-every=30 --host-max-frames=20000 --host-text-trace="$out/texts.txt" 2>&1 |
    tee "$out/log" | grep --line-buffered -E ': lap [0-9]+ in |^(softReset|demo|twoPlayers|bestLap[12]|raceTime[12]|place[12]) = |loading picture'
  status=${PIPESTATUS[0]}
  set -e
  [ "$status" -eq 0 ] || echo "run.sh: the game ended with status $status (see $out/log)"
  exit "$status"
fi
exec "$ROOT/build/game/drav" "$@"
