#!/usr/bin/env bash
# The game's launch and hand-over as a whole process: a packed set-up from
# packargs, the start-up's lines, the hand-over to the front end (packargs
# again, through --host-exec) with its trace and the saved high scores; the
# development launch, the demo disc's end, a hand-over with nothing to start,
# and a damaged high-score file.
# launch_check.sh DRAV PACKARGS IOPFILE CONTENT EXAMPLES WORK
set -u
drav=$1 packargs=$2 iopfile=$3 content=$4 examples=$5 work=$6
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# has FILE TEXT: FILE holds TEXT (a fixed string)
has() { grep -qF -- "$2" "$1" || fail "$1 lacks '$2'"; }
lacks() { ! grep -qF -- "$2" "$1" || fail "$1 holds '$2'"; }
fresh_state() { rm -rf "$work/state" && cp -r "$content/state" "$work/state"; }

setup=$("$packargs" setup "$examples/two-cars.setup" 2>/dev/null)
[ "${setup:0:1}" = '$' ] || fail "packargs setup gave '$setup'"

# The hand-over to the front end.
fresh_state
"$drav" -h -vv "$setup" --host-data="$content" --host-state="$work/state" --host-exec="$packargs" \
  --host-exec-trace="$work/trace" > "$work/out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "hand-over run: status $rc"
for line in "MAIN START" "argc = 4" "  argv[1]='-h'" "  argv[2]='-vv'" "  argv[3]='$setup'" \
  "0 linePos=1 arrow 0" "1 linePos=2 comet 1" "rome.drv: riverCCW, 3 laps, 2 cars, language EN" "Load done in " \
  "front end host0:./BIN/KVL.ELF started with -h -vv (race result)" "option4 = 7" "option5 = 1" "language = EN"; do
  has "$work/out" "$line"
done
grep -qzF $'\nBYE.....\n' "$work/out" || fail "no BYE line"
[ "$(wc -l < "$work/trace")" -eq 1 ] || fail "the trace holds $(wc -l < "$work/trace") lines"
read -r call path h v text < "$work/trace"
[ "$call $path $h $v" = "LoadExecPS2 host0:./BIN/KVL.ELF -h -vv" ] || fail "trace: $call $path $h $v"
[ "${text:0:1}" = '$' ] || fail "the handed-over text is '$text'"
"$packargs" show --result --escaped "$text" > "$work/result" 2>&1 || fail "packargs show of the trace's text"
for line in "softReset = 0" "option4 = 7" "modeName = QuickRace" "language = EN" "hudMask2 = 31"; do
  has "$work/result" "$line"
done
# The program's first allocation prints its line ahead of the file's bytes.
size=$("$iopfile" read highscores.dat --host-state="$work/state" 2>/dev/null |
  { IFS= read -r first; [ "${first:0:17}" = "First Malloc ptr=" ] || echo "no first line: "; wc -c; })
[ "$size" = 54272 ] || fail "highscores.dat holds $size bytes"

# Verbosity 4 goes over as "-vvvv"; a lone "-t" is reported and ignored.
fresh_state
"$drav" -h -vvvvvv "$setup" -t --host-data="$content" --host-state="$work/state" > "$work/out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "run without --host-exec: status $rc"
has "$work/out" "LoadExecPS2: would start host0:./BIN/KVL.ELF -h -vvvv \$"
has "$work/out" "Option -t is the last argument"

# A damaged high-score file is reported by name and replaced at the end.
fresh_state
head -c 100 /dev/zero > "$work/state/iop/highscores.dat"
"$drav" -h "$setup" --host-data="$content" --host-state="$work/state" > "$work/out" 2>&1
has "$work/out" "iop\$highscores.dat: 100 bytes where the tables take 54272; kept as iop\$highscores.dat.damaged; starting with empty tables; replaced at the end of the race"
[ "$(stat -c %s "$work/state/iop/highscores.dat")" -eq 54272 ] || fail "the damaged file was not replaced"
[ "$(stat -c %s "$work/state/iop/highscores.dat.damaged")" -eq 100 ] || fail "the damaged file was not kept aside"

# A development launch runs its script and returns 0 without a hand-over.
rm -f "$work/trace"
"$drav" -h -t rome --host-data="$content" --host-state="$work/state" --host-exec="$packargs" \
  --host-exec-trace="$work/trace" > "$work/out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "development launch: status $rc"
has "$work/out" "rome.drv: a development launch, language US"
lacks "$work/out" "front end"
[ ! -e "$work/trace" ] || fail "a development launch handed over"

# A demo disc's run ends through the demo end, with its reason.
printf 'demoDisc = 1\ntrack = rome\n[car]\nmodel = bolt\n' > "$work/demo.setup"
demo=$("$packargs" setup "$work/demo.setup" 2>/dev/null)
"$drav" -h "$demo" --host-data="$content" --host-state="$work/state" --host-exec-trace="$work/trace" \
  > "$work/out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "demo-disc run: status $rc"
has "$work/out" "calling sceDemoEnd() SCE_DEMO_ENDREASON_PLAYABLE_COMPLETE [Main.cpp:"
has "$work/out" "sceDemoEnd: would start sceDemoEnd 4"
has "$work/trace" "sceDemoEnd 4"

# Without -h the start-up reboots the I/O processor from the disc: with no
# disc image that is a fatal error naming it.
"$drav" --host-data="$content" --host-disc="$work/nodisc" --host-state="$work/state" > "$work/out" 2>&1
rc=$?
[ $rc -eq 70 ] || fail "a launch without its disc: status $rc"
has "$work/out" "The I/O processor could not be rebooted with cdrom0:\\BIN\\IOP\\IOPRP224.IMG;1"

# With the disc's module image and modules, the same launch runs from the disc
# and returns 0.
mkdir -p "$work/disc/BIN/IOP"
for module in IOPRP224.IMG SIO2MAN.IRX PADMAN.IRX MCMAN.IRX MCSERV.IRX LIBSD.IRX SOUND.IRX IOPFS.IRX \
  USBD.IRX LGDEV.IRX; do
  echo "a module of the disc" > "$work/disc/BIN/IOP/$module"
done
"$drav" --host-data="$content" --host-disc="$work/disc" --host-state="$work/state" > "$work/out" 2>&1
rc=$?
[ $rc -eq 0 ] || fail "a launch from the disc: status $rc"
has "$work/out" "argc = 1"
lacks "$work/out" "Cannot bind"
grep -qzF $'\nBYE.....\n' "$work/out" || fail "no BYE line from the disc"

[ $failures -eq 0 ] || { echo "$failures failures"; exit 1; }
echo "launch checks passed"
