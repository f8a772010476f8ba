#!/usr/bin/env bash
# Installs what is missing, builds, and runs the game: ./run.sh [game arguments]
# Without arguments it shows the sample content in the scene viewer: in a
# window when a display is there, else as PNG frames in a folder it names.
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$ROOT/scripts-common.sh"
install_missing
build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
if [ $# -eq 0 ]; then
  view="$ROOT/build/tools/sceneview/sceneview"
  if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    exec "$view" --scene lod --window
  fi
  out="$ROOT/build/demo"
  mkdir -p "$out"
  for scene in lod bench; do
    "$view" --scene "$scene" --frames 2 --frame-output "$out/$scene" > /dev/null
  done
  echo "run.sh: the sample scenes' frames are in $out"
  exit 0
fi
exec "$ROOT/build/game/drav" "$@"
