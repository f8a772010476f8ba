#!/usr/bin/env bash
# Installs what is missing, builds, and runs the game: ./run.sh [game arguments]
set -euo pipefail
ROOT="$(cd "$(dirname "$0")" && pwd)"
. "$ROOT/scripts-common.sh"
install_missing
build "$ROOT/build" -DCMAKE_BUILD_TYPE=RelWithDebInfo
exec "$ROOT/build/game/drav" "$@"
