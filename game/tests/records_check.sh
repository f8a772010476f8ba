#!/usr/bin/env bash
# The saves of the sample race from run to run, through tools/runrace:
# - two runs of the ghost set-up in one state folder: the second finds the
#   first's ghost lap (loaded, named in the HUD, drawn where the first run's
#   frame shows no car) and its high-score records (the record messages
#   differ, the tables hold both runs' records);
# - a damaged ghost or high-score file is reported by name with its fault,
#   the race still runs to its standings and hand-over, the file is kept
#   aside as NAME.damaged (NAME.damaged.N beside older copies, which stay)
#   and replaced only afterwards;
# - a mid-race frame of the two-player split screen: both halves drawn, each
#   with its own car, its tachometer and its texts.
# records_check.sh second-run|damaged|split-screen RUNRACE BUILD LAP_AND_WALL_INPUT WALL_AND_AWAY_INPUT WORK
set -u
part=$1 runrace=$2 build=$3 lapInput=$4 awayInput=$5 work=$6
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
has() { grep -qE -- "$2" "$1" || fail "$1 lacks /$2/"; }
frames=$build/tools/framecheck/framecheck
tables() { "$build/tools/highscores/highscores" show 0 --host-state="$1" 2> /dev/null; }
# Field N of framecheck's line for one rectangle of a frame.
field() { "$frames" stats "$1" $2 | awk -v k="$3" '{ for (i = 1; i < NF; ++i) if ($i == k) print $(i + 1) }'; }
atLeast() { awk -v a="$1" -v b="$2" 'BEGIN { exit !(a >= b) }'; }

# The scripted red car's race to its standings, where select and start end
# the run: two laps (the first with ten seconds against a wall), the records
# set at the finish, the ghost file written at each lap's end.
awk '!/^[ \t]*#/ && NF && $1 < 9700' "$lapInput" > "$work/race.in"
race() {  # NAME [runrace options]
  local name=$1
  shift
  DRAV_BUILD=$build "$runrace" sample --setup ghost --input "$work/race.in" --soft-reset 9700 \
    --host-max-frames=12000 --work "$work/$name" "$@" > "$work/$name.out" 2>&1 ||
    fail "$name: runrace ended with status $? ($(head -1 "$work/$name.out"))"
}

if [ "$part" = second-run ]; then
# First and second run in one state folder, a frame every ten seconds.
state=$work/state
race first --state "$state" --host-frame-every=300
tables "$state" > "$work/tables-first.txt"
ghostLap=$(sed -n 's/.*race result: place [0-9]* car red .* best lap \([0-9.]*\) laps.*/\1/p' "$work/first/log")
[ -n "$ghostLap" ] || fail "the first run's red car has no best lap: $(grep 'car red' "$work/first.out")"
[ "$(head -c 4 "$state/iop/ghost.gst" 2> /dev/null)" = GSFK ] || fail "the first run left no ghost file"
grep -q '^   1 \*play1 .* place 6$' "$work/tables-first.txt" || fail "the first run's race record is not the table's first: $(cat "$work/tables-first.txt")"
has "$work/first/texts.txt" '"NEW LAP RECORD, TRACK RACE RECORD"'
race second --state "$state" --host-frame-every=300
has "$work/second/log" "iop\\\$ghost.gst: a lap of $ghostLap s \\([0-9]+ sample bytes\\) for the ghost car ghost"
grep -q "iop\$ghost.gst .*ignored" "$work/second/log" && fail "the first run's ghost file was refused: $(grep -m1 ignored "$work/second/log")"
# The HUD names the ghost's lap, m:ss.hh.
lapText=$(awk -v s="$ghostLap" 'BEGIN { m = int(s / 60); printf "%d:%05.2f", m, s - 60 * m }')
has "$work/second/texts.txt" "GHOST\\\\x09 $lapText"
# The ghost car drives ahead of the red car, which stands against the wall
# ten seconds into the race: the picture right of and below the HUD's texts
# differs from the first run's, where no ghost drives yet.
diff=$("$frames" diff "$work/first/frames/frame00300.png" "$work/second/frames/frame00300.png" 160 100 480 348)
n=$(echo "$diff" | awk '{ print $2 }')
atLeast "${n:-0}" 100 || fail "no ghost car in the second run's frame 300: $diff"
# Drawn faded: the street shows through it, so where it is drawn the frame
# holds more colours than the street alone (a solid flat-shaded car, fewer).
box=$(echo "$diff" | awk '$3 == "box" && $4 != "none" { print $4, $5, $6, $7 }')
if [ -n "$box" ]; then
  street=$(field "$work/first/frames/frame00300.png" "$box" colours)
  ghost=$(field "$work/second/frames/frame00300.png" "$box" colours)
  [ "${ghost:-0}" -gt "${street:-0}" ] || fail "the ghost car is drawn solid: $ghost colours where the street has $street"
fi
# Equal times go in after the first run's records, so the race record is no
# longer the track's best; the tables hold both runs' records.
has "$work/second/texts.txt" '"NEW LAP AND RACE RECORDS"'
tables "$state" > "$work/tables-second.txt"
[ "$(grep -c '^ *[12] \*play1 .* place 6$' "$work/tables-second.txt")" -eq 2 ] ||
  fail "the second run's table does not hold both runs' race records: $(cat "$work/tables-second.txt")"
# The ghost car takes no place among the results.
grep -q "race result: .* car ghost " "$work/second/log" && fail "the ghost car is listed: $(grep -m1 'car ghost' "$work/second/log")"
[ "$(sed -n 's/.*race result: //p' "$work/first/log")" = "$(sed -n 's/.*race result: //p' "$work/second/log")" ] ||
  fail "the ghost changed the race: $(diff <(sed -n 's/.*race result: //p' "$work/first/log") <(sed -n 's/.*race result: //p' "$work/second/log"))"

fi

if [ "$part" = damaged ]; then
# Damaged saves, each alone beside the builder's tables: its name and fault
# in the log before the race, the race to its hand-over, the file replaced
# only at a lap's end (the ghost) or at the hand-over (the tables).
ghostHeader() {  # MAGIC COUNT LAP-SECONDS: a ghost file's 280-byte header
  python3 -c 'import struct, sys
magic, count, lap = sys.argv[1].encode(), int(sys.argv[2]), float(sys.argv[3])
sys.stdout.buffer.write(magic + struct.pack("<iiiif", count, 0, 0, 0, lap) + bytes(256))' "$@"
}
seed=$(cd "$build" && pwd)/content/state/iop/highscores.dat
awk '$1 < 1150' "$work/race.in" > "$work/short.in"
# The fourth field names the copy when older ones are already there.
while IFS='|' read -r name file fault kept make; do
  [ -n "$name" ] || continue
  kept=${kept:-$file.damaged}
  dir=$work/bad/$name
  mkdir -p "$dir/state/iop"
  cp "$seed" "$dir/state/iop/highscores.dat"
  (cd "$dir/state/iop" && eval "$make") || { fail "$name: the damaged file was not made"; continue; }
  cp "$dir/state/iop/$file" "$dir/damaged"
  [ "$kept" = "$file.damaged" ] || cp "$dir/state/iop/$file.damaged" "$dir/older"
  # Eight seconds of race: no lap ends, the standings, then the hand-over.
  DRAV_BUILD=$build "$runrace" sample --setup ghost --input "$work/short.in" --expire 8 --soft-reset 1150 \
    --no-frames --host-max-frames=3000 --state "$dir/state" --work "$dir/run" > "$dir/run.out" 2>&1
  status=$?
  log=$dir/run/log
  [ $status -eq 0 ] || fail "$name: runrace ended with status $status"
  line=$(grep -n -m1 -F "iop\$$file" "$log" | cut -d: -f1)
  [ -n "$line" ] || { fail "$name: iop\$$file is not named in the log"; continue; }
  grep -qF -- "$fault" "$log" || fail "$name: the fault '$fault' is not given: $(sed -n "${line}p" "$log")"
  # Kept aside first, named in the same report, byte for byte.
  sed -n "${line}p" "$log" | grep -qE "kept as iop\\\$${kept//./\\.}[;)]" ||
    fail "$name: the copy aside is not named as $kept: $(sed -n "${line}p" "$log")"
  cmp -s "$dir/damaged" "$dir/state/iop/$kept" || fail "$name: $kept is not the damaged file"
  [ "$kept" = "$file.damaged" ] || cmp -s "$dir/older" "$dir/state/iop/$file.damaged" ||
    fail "$name: the older copy $file.damaged was replaced"
  start=$(grep -n -m1 'race state 6 ' "$log" | cut -d: -f1)
  [ -n "$start" ] && [ "$line" -lt "$start" ] || fail "$name: not reported before the race"
  grep -q "^states: 2 3 5 6 7 8 .*0 $" "$dir/run.out" || fail "$name: the race did not run to its standings: $(grep '^states:' "$dir/run.out")"
  grep -q "^  softReset = 1$" "$dir/run.out" || fail "$name: no hand-over"
  grep -q "car red .* race time 8 " "$dir/run.out" || fail "$name: the red car's race: $(grep 'car red' "$dir/run.out")"
  case $file in
    ghost.gst)
      # No lap ended: the damaged ghost stays as it was; the tables load.
      cmp -s "$dir/damaged" "$dir/state/iop/ghost.gst" || fail "$name: the ghost file changed without a lap"
      grep -q "highscores.dat" "$log" && fail "$name: the tables were reported: $(grep -m1 highscores.dat "$log")"
      ;;
    highscores.dat)
      # A fresh table, written at the hand-over: whole, no record in it.
      [ "$(stat -c %s "$dir/state/iop/highscores.dat")" -eq 54272 ] || fail "$name: the tables written are not whole"
      tables "$dir/state" > "$dir/tables.txt"
      [ "$(grep -c ' 0:00.00 laps 0 place 0$' "$dir/tables.txt")" -eq 30 ] || fail "$name: the tables written are not fresh: $(head -5 "$dir/tables.txt")"
      ;;
  esac
done << 'EOF'
ghost-short|ghost.gst|shorter than its 280-byte header (100 bytes)||ghostHeader GSFK 0 50 | head -c 100 > ghost.gst
ghost-magic|ghost.gst|does not start with the ghost file's magic||ghostHeader XXXX 0 50 > ghost.gst
ghost-second-copy|ghost.gst|does not start with the ghost file's magic|ghost.gst.damaged.2|echo older > ghost.gst.damaged; ghostHeader XXXX 0 50 > ghost.gst
ghost-truncated|ghost.gst|claims 4000 sample bytes, but 10 follow its header||{ ghostHeader GSFK 4000 50; head -c 10 /dev/zero; } > ghost.gst
ghost-huge-count|ghost.gst|more than the ghost buffer's 300000||{ ghostHeader GSFK 9000000 50; head -c 10 /dev/zero; } > ghost.gst
ghost-garbage|ghost.gst|does not start with the ghost file's magic||python3 -c 'import random, sys; random.seed(5); sys.stdout.buffer.write(bytes(random.randrange(256) for _ in range(5000)))' > ghost.gst
ghost-nan-lap|ghost.gst|lap time of nan s, not a positive number of seconds||ghostHeader GSFK 0 nan > ghost.gst
ghost-negative-lap|ghost.gst|lap time of -61.5 s||ghostHeader GSFK 0 -61.5 > ghost.gst
tables-empty|highscores.dat|0 bytes where the tables take 54272||: > highscores.dat
tables-third-copy|highscores.dat|0 bytes where the tables take 54272|highscores.dat.damaged.3|echo a > highscores.dat.damaged; echo b > highscores.dat.damaged.2; : > highscores.dat
tables-truncated|highscores.dat|30000 bytes where the tables take 54272||head -c 30000 "$seed" > highscores.dat
tables-long|highscores.dat|more than 54272 bytes where the tables take 54272||{ cat "$seed"; echo x; } > highscores.dat
tables-garbage|highscores.dat|holds a time that is not a finite number >= 0||python3 -c 'import random, sys; random.seed(7); sys.stdout.buffer.write(bytes(random.randrange(256) for _ in range(54272)))' > highscores.dat
EOF
fi

if [ "$part" = split-screen ]; then
# Two players, mid-race: the first pad's red car pulls away from a wall,
# the second's blue car holds the throttle.
awk '!/^[ \t]*#/ && NF && $1 < 1250' "$awayInput" > "$work/away.in"
{ cat "$work/away.in"; printf '0 1 axis lx 0\n302 1 pressure r2 255\n420 1 axis lx -0.2\n440 1 axis lx 0\n'; } |
  sort -s -n -k1,1 > "$work/two.in"
DRAV_BUILD=$build "$runrace" sample --setup two-players --input "$work/two.in" --host-max-frames=820 \
  --host-frame-every=400 --work "$work/two" > "$work/two.out" 2>&1
frame=$work/two/frames/frame00400.png
if [ ! -f "$frame" ]; then
  fail "no split-screen frame: $(head -1 "$work/two.out")"
else
  # The top view and the bottom one, 224 rows each; rectangles as "X Y W H"
  # from each half's top.
  for half in 0 224; do
    at() { echo "$1 $(($2 + half)) $3 $4"; }
    which=$([ $half -eq 0 ] && echo top || echo bottom)
    # A drawn scene, not a cleared screen.
    colours=$(field "$frame" "$(at 0 0 640 224)" colours)
    atLeast "${colours:-0}" 500 || fail "the $which half has $colours colours"
    spread=$(field "$frame" "$(at 0 0 640 224)" spread)
    atLeast "${spread:-0}" 20 || fail "the $which half is flat: spread $spread"
    # Its HUD: the tachometer's dial, the lap count and the times, each
    # white marks on a drawn picture.
    for r in "545 115 85 85 tachometer" "545 8 85 24 lap-count" "8 92 140 50 times"; do
      set -- $r
      bright=$(field "$frame" "$(at $1 $2 $3 $4)" bright)
      atLeast "${bright:-0}" 0.05 || fail "the $which half's $5 has no white marks (bright $bright)"
    done
  done
  # Each half follows its own car: red above, blue below.
  read -r _ _ _ _ _ _ _ _ _ _ _ r g b _ < <("$frames" stats "$frame" 250 110 140 100)
  [ "${r:-0}" -gt $((2 * ${b:-0})) ] || fail "the top half's car is not the red one (mean $r $g $b)"
  read -r _ _ _ _ _ _ _ _ _ _ _ r g b _ < <("$frames" stats "$frame" 250 334 140 100)
  [ "${b:-0}" -gt $((2 * ${r:-0})) ] || fail "the bottom half's car is not the blue one (mean $r $g $b)"
  # The HUD's texts of that frame, top and bottom.
  f=$(awk '$1 >= 800 { print $1; exit }' "$work/two/texts.txt")
  for y in 8 232; do has "$work/two/texts.txt" "^$f [0-9.]+ $y \"LAP 1/2\"$"; done
fi
fi

[ $failures -eq 0 ] && echo "records_check $part: all passed"
exit $failures
