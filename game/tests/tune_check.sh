#!/usr/bin/env bash
# The tiny tuning run: the tuning driver restarts the race between its
# candidates, writes data/Config/tune/redAI.dat with its closest and fastest
# sets and ends the program with status 0; without the folder to write into
# it names the file it could not create, and still ends with status 0. Over
# copies of the content.
# tune_check.sh DRAV CONTENT WORK
set -u
drav=$1 content=$2 work=$3
rm -rf "$work" && mkdir -p "$work"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() {  # run NAME: the run over its own copy of the content
  cp -r "$content" "$work/$1"
  [ "$1" = missing ] && rm -rf "$work/$1/data/Config/tune"
  # Only a net for a hang: a checking build on a busy machine takes minutes.
  timeout 900 "$drav" -h -t tune --host-data="$work/$1" --host-clock=virtual > "$work/$1.out" 2>&1
  local rc=$?
  [ $rc -eq 0 ] || fail "$1 run: status $rc"
}
run written
run missing
out="$work/written.out" result="$work/written/data/Config/tune/redAI.dat"
# Two generations of three: six scored laps, each after a restart but the first.
[ "$(grep -c '^Generation [01] candidate [0-2], ID=[0-9]*: ' "$out")" = 6 ] || fail "not six scored candidates"
grep -qF "AITestDriver: wrote redAI.dat" "$out" || fail "no report of the written file"
for title in CLOSEST FASTEST; do
  grep -q "^// $title: maxError=[0-9.]*, time=[0-9.]*$" "$result" 2>/dev/null || fail "redAI.dat: no $title block"
done
[ "$(grep -c '^    driver\.[A-Za-z]* = [0-9.-]*;$' "$result" 2>/dev/null)" = 16 ] ||
  fail "redAI.dat: not two blocks of eight driver lines"
grep -qF "AITestDriver: cannot create the result file 'redAI.dat'" "$work/missing.out" ||
  fail "no named report of the file that cannot be created"
[ $failures -eq 0 ] || { grep -hv "^Heap top" "$work"/*.out | tail -60; exit 1; }
echo "tuning run done"
