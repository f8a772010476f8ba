#!/usr/bin/env bash
# Installs what is missing, builds, and runs the game: ./run.sh [game arguments]
# Without arguments it flies a camera along the street circuit's racing line
# in the scene viewer: in a window when a display is there (START, Return on
# the keyboard, opens the debug menu; the music plays), else as PNG frames in
# a folder it names.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$ROOT/scripts-common.sh"
install_missing
build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ $# -eq 0 ]; then
  view="$ROOT/build/tools/sceneview/sceneview"
  # The game's controls script gives the pad and the keyboard the camera
  # buttons; the sample viewer script the menus, their sounds and the music,
  # which the build writes beside copies of both scripts.
  data="$ROOT/build/tools/sceneview/menudata"
  flight=(--host-data="$data" --host-disc="$data/disc" --script controls.drv --script viewer.drv
          --scene streetcircuit --world --fly RacingLine0)
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$view" "${flight[@]}" --window
  fi
  out="$ROOT/build/demo"
  mkdir -p "$out"
  rm -f "$out"/streetcircuit-*.png
  # Eight seconds of the flight at 60 frames a second, through the first corner.
  # A pad plugged into port 0, as unattended runs have it.
  "$view" "${flight[@]}" --host-input="$ROOT/tools/sceneview/examples/pad.in" --frames 480 \
    --frame-output "$out/streetcircuit" > /dev/null
  echo "run.sh: the street circuit's frames are in $out (streetcircuit-NNNN.png, one per frame)"
  exit 0
fi
exec "$ROOT/build/game/drav" "$@"
