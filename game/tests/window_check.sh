#!/usr/bin/env bash
# The game in a window as ./run.sh starts it with a display, on the real
# clock under SDL's dummy video and audio drivers, the keyboard's keys and
# the window's close played in as a user makes them (--host-window-events).
#   close: the race is shown (loading, fly-in, countdown, racing) and the
#          window closed: status 0, streams and traces written, no save.
#   menu:  the keyboard drives a little, pauses with Return and leaves
#          through the pause menu's "Quit Race...": the hand-over decoded,
#          the high-score tables saved.
#   window_check.sh PART DRAV PACKARGS CONTENT WORK
set -u
part=$1 drav=$2 packargs=$3 content=$4 work=$5/$part
rm -rf "$work"
mkdir -p "$work/state/iop" "$work/frames"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
scores=$work/state/iop/highscores.dat
cp "$content/state/iop/highscores.dat" "$scores"
inode=$(stat -c %i "$scores")
case $part in
  close) printf '%s\n' '# the window closed while racing' '420 close' > "$work/events" ;;
  menu) cat > "$work/events" <<'KEYS'
# R2 and a little to the right, then Return for the pause menu; Up to its
# last entry, "Quit Race...", Space (cross), Up to "Yes", Space.
330 down 3
400 down D
430 up D
480 up 3
500 down Return
504 up Return
534 down Up
538 up Up
564 down Space
568 up Space
594 down Up
598 up Up
624 down Space
628 up Space
KEYS
  ;;
  *) echo "window_check.sh: unknown part $part"; exit 2 ;;
esac
packed=$("$packargs" setup "$content/setups/one-player.setup") || exit 2
# The safety net stops a run whose events went astray.
SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy "$drav" -h -vvv "$packed" --NODEBUG --host-data="$content" \
  --host-state="$work/state" --host-exec="$packargs" --host-window --host-window-events="$work/events" \
  --host-frames="$work/frames" --host-frame-every=30 --host-text-trace="$work/texts.txt" \
  --host-max-frames=3000 > "$work/log" 2>&1
status=$?
[ $status -eq 0 ] || { tail -20 "$work/log"; fail "the run ended with status $status"; }
states=$(sed -n 's/.*race state \([0-9]*\) (.*/\1/p' "$work/log" | tr '\n' ' ')
grep -q '^Load done in ' "$work/log" || fail "no loading screen before the race"
ls "$work/frames"/frame*.png > /dev/null 2>&1 || fail "no frame was presented"
case $part in
  close)
    [ "$states" = "2 3 5 6 " ] || fail "the race went through the states $states, not fly-in, countdown, start, racing"
    closed=$(sed -n 's/^window closed at vertical blank \([0-9]*\)$/\1/p' "$work/log")
    [ -n "$closed" ] || fail "the close did not reach the window"
    # The trace holds the texts up to the close: it was written out.
    last=$(tail -1 "$work/texts.txt" | cut -d' ' -f1)
    [ -n "$closed" ] && [ -n "$last" ] && [ "$last" -ge $((closed - 4)) ] ||
      fail "the text trace ends at frame ${last:-none}, the window closed at ${closed:-none}"
    grep -q 'race result' "$work/log" && fail "closing the window handed a result over"
    [ "$(stat -c %i "$scores")" = "$inode" ] && cmp -s "$scores" "$content/state/iop/highscores.dat" ||
      fail "closing the window saved the high-score tables"
    ;;
  menu)
    [ "$states" = "2 3 5 6 0 " ] || fail "the race went through the states $states, not fly-in .. racing, quit"
    grep -q 'window closed' "$work/log" && fail "the window was closed, not left through the menu"
    # The car moved on the keys' throttle: the speedometer left 000.
    awk '$4 ~ /^"0[1-9][0-9]"$/ { found = 1 } END { exit !found }' "$work/texts.txt" ||
      fail "the car never moved"
    grep -q 'PAUSED\\x0A.*Quit Race' "$work/texts.txt" || fail "the pause menu was not shown"
    grep -q '^place1 = 0$' "$work/log" || fail "no decoded race result"
    [ "$(stat -c %i "$scores")" != "$inode" ] || fail "the menu's exit did not save the high-score tables"
    ;;
esac
[ $failures -eq 0 ] && echo "window_check $part: passed"
exit $failures
