# Shared by run.sh and test.sh: installs what is missing and builds.
PACKAGES="cmake ninja-build g++ clang libclang-rt-dev pkg-config libgtest-dev libgmock-dev libbenchmark-dev zlib1g-dev
  libpng-dev libdeflate-dev libsdl2-dev flex byacc ccache libfreetype-dev fonts-dejavu-core"

install_missing() {
  local missing=""
  for p in $PACKAGES; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  echo "installing:$missing"
  local sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq $missing
}

# build DIR [cmake options...]
build() {
  local dir="$1"
  shift
  cmake -S "$ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}

# run_fuzz_targets BUILD-DIR SECONDS: every target of BUILD-DIR/fuzz_targets.txt,
# in parallel, each for SECONDS over a working copy of its seed corpus (the
# seeds, in one or more directories, are not changed). A crash, a sanitizer report, a leak of the time limit
# per input or an exit fails; a deliberate halt (status 70, a fatal error of
# the program) ends that run, and the target goes on until its time is up.
run_fuzz_targets() {
  local dir="$1" seconds="$2" failed=0 pids="" names=""
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=0:detect_leaks=0"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
  mkdir -p "$dir/fuzz-work"
  while read -r program corpus maxlen; do
    [ -n "$program" ] || continue
    local name work
    name="$(basename "$program")"
    work="$dir/fuzz-work/$name"
    rm -rf "$work" && mkdir -p "$work/corpus"
    fuzz_one "$program" "$corpus" "$maxlen" "$seconds" "$work" > "$work/log" 2>&1 &
    pids="$pids $!"
    names="$names $name"
  done < "$dir/fuzz_targets.txt"
  set -- $names
  for pid in $pids; do
    if wait "$pid"; then
      echo "fuzz $1: no fault in ${seconds} s ($(grep -c '' "$dir/fuzz-work/$1/log") log lines)"
    else
      echo "fuzz $1: FAILED, see $dir/fuzz-work/$1/log"
      tail -n 40 "$dir/fuzz-work/$1/log"
      failed=1
    fi
    shift
  done
  return $failed
}

fuzz_one() {
  local program="$1" corpus="$2" maxlen="$3" seconds="$4" work="$5"
  local end=$((SECONDS + seconds)) rc seeds
  IFS=, read -ra seeds <<< "$corpus"
  while [ $SECONDS -lt $end ]; do
    rc=0
    "$program" -max_total_time=$((end - SECONDS)) -max_len="$maxlen" -timeout=20 -timeout_exitcode=75 \
      -error_exitcode=77 -rss_limit_mb=4096 -print_final_stats=1 -artifact_prefix="$work/" \
      "$work/corpus" "${seeds[@]}" || rc=$?
    [ $rc -eq 0 ] && return 0
    [ $rc -eq 70 ] || return 1
    echo "(a fatal error of the program ended this run; going on)"
  done
  return 0
}
