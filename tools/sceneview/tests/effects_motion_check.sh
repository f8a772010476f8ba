#!/usr/bin/env bash
# The effects demos through a standing camera over a sky: the roadside
# hydrant's and fountain's jets and the tree's falling leaves are drawn over
# the scene, so that the picture changes where they play from the first
# frame to the thirtieth.
# effects_motion_check.sh SCENEVIEW FRAMECHECK EXAMPLES WORK
set -u
sceneview=$1 framecheck=$2 examples=$3 work=$4
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
while read -r demo box; do
  "$sceneview" --host-data="$examples" --scene effects --effects "$demo" --frames 30 --frame-output "$work/$demo" \
    > "$work/$demo.out" 2>&1 || { fail "$demo: sceneview ended with status $?"; continue; }
  last=$work/$demo-0030.png
  [ -f "$last" ] || { fail "$demo: the picture does not change after frame 1 ($(ls "$work" | grep -c "^$demo-") frames written)"; continue; }
  n=$("$framecheck" diff "$work/$demo-0001.png" "$last" $box | awk '{ print $2 }')
  [ "${n:-0}" -ge 1000 ] || fail "$demo: only ${n:-0} pixels change where the effect plays ($box)"
done << 'EOF2'
roadside 150 80 220 190
leaves 230 200 170 100
EOF2
[ $failures -eq 0 ] && echo "effects_motion_check: all passed"
exit $failures
