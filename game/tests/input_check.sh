#!/usr/bin/env bash
# A bad line of the --host-input script as a whole process: the game stops
# with an error status, naming the file, the line and the fault on stderr.
# input_check.sh DRAV CONTENT WORK
set -u
drav=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

# Each case: the script's text, then what stderr must hold after "FILE:LINE: ".
cases=(
  $'0 0 press 14\n' "1: unknown button '14'"
  $'# a button by number\n0 0 press cross\n10 0 release 14\n' "3: unknown button '14'"
  $'press 14\n' "1: expected: frame port change"
  $'0 0 jump\n' "1: unknown change 'jump'"
  $'0 0 axis lx\n' "1: axis takes a stick and a value -1..1"
  $'0 0 wheel steer\n' "1: wheel steer takes a value -1..1"
  $'0 0 pressure r2\n' "1: pressure takes a button and a value 0..255"
  $'x 0 press cross\n' "1: bad frame number 'x'"
  $'20 0 press cross\n10 0 release cross\n' "2: frame 10 comes before frame 20"
  $'0 2 press cross\n' "1: bad port '2' (0 or 1)"
  $'0 -1 plug\n' "1: bad port '-1' (0 or 1)"
)
for ((i = 0; i < ${#cases[@]}; i += 2)); do
  script="$work/pad$((i / 2)).in" expected="${cases[i + 1]}"
  printf '%s' "${cases[i]}" > "$script"
  timeout 120 "$drav" -h -t sample --host-data="$content" --host-clock=virtual --host-input="$script" \
    > "$work/out" 2> "$work/err"
  rc=$?
  [ $rc -ne 0 ] && [ $rc -lt 124 ] || fail "$script ($expected): status $rc"
  grep -qF -- "$script:$expected" "$work/err" || fail "$script: stderr lacks '$script:$expected': $(cat "$work/err")"
done
[ $failures -eq 0 ] && echo "all input script checks passed"
exit $((failures > 0))
