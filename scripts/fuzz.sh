#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ (clang with AddressSanitizer and
# UndefinedBehaviorSanitizer) in build-fuzz and runs each for SECONDS seconds
# (default 60), starting from its seeds in fuzz/corpus/<name>/ and from the
# inputs earlier runs found (kept in build-fuzz/corpus/<name>/).
# The targets run side by side. A crash, a hang (an input running over 10 s),
# a leak or a broken property fails the script (exit code 1, once every
# target has ended); the input is kept in
# build-fuzz/findings/<name>/ and the report in build-fuzz/logs/<name>.log.
# Each target ends with one line: executions, executions per second, coverage.
# Faults found earlier and not fixed yet have their inputs in
# fuzz/findings/<name>/: each run replays them and names those that still
# fail; a target with such an open finding is not fuzzed until it is fixed
# (fuzzing would only find it again), and the script does not fail for it.
#   FUZZ_TARGETS="image_update picture_bmp"   runs only these targets
#   FUZZ_ARGS="-runs=1000000"            adds options for every run
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build-fuzz

launcher=()
if command -v ccache >/dev/null; then
  launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
fi
# Warnings are the regular build's business (gcc, -Werror); clang's extra
# ones must not stop the fuzzing.
cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
      -DINSIGNIO_FUZZ=ON -DINSIGNIO_BENCH=OFF -DINSIGNIO_GUI=OFF -DINSIGNIO_WERROR=OFF "${launcher[@]}" >/dev/null
cmake --build "$build" -j "$(nproc)" -t fuzz_targets

# The targets still write some work files; a memory file system keeps that
# fast. They go to one folder of this run, removed at its end, also after a
# target crashed (which leaves its own work folder behind).
scratch_parent=${TMPDIR:-/tmp}
if [[ -d /dev/shm && -w /dev/shm ]]; then
  scratch_parent=/dev/shm
fi
scratch_parent=$(mktemp -d "$scratch_parent/insignio-fuzz.XXXXXX")
trap 'rm -rf "$scratch_parent"' EXIT

# A smaller quarantine than AddressSanitizer's 256 MB still holds every block
# one execution frees, and saves the page faults of cycling through 256 MB.
export ASAN_OPTIONS="quarantine_size_mb=32:${ASAN_OPTIONS:-}"

targets=${FUZZ_TARGETS:-$(for src in fuzz/fuzz_*.cpp; do basename "$src" .cpp | sed 's/^fuzz_//'; done)}
mkdir -p "$build/logs"

# Replays the open findings of target NAME, then fuzzes it; prints what it
# found and fails when the target crashed, hung, leaked or broke its property.
fuzz_one() {
  local name=$1
  local corpus="$build/corpus/$name"
  local findings="$build/findings/$name"
  local log="$build/logs/$name.log"
  mkdir -p "$corpus" "$findings"
  local options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3
                 -print_final_stats=1 -artifact_prefix="$findings/")
  if [[ -f "fuzz/$name.dict" ]]; then
    options+=(-dict="fuzz/$name.dict")
  fi
  local extra=()
  if [[ -f "fuzz/$name.options" ]]; then
    read -r -a extra <"fuzz/$name.options"
    options+=("${extra[@]}")
  fi
  local open_findings=0 finding
  for finding in fuzz/findings/"$name"/*; do
    [[ -f "$finding" ]] || continue
    if TMPDIR="$scratch_parent" "$build/bin/fuzz_$name" -timeout=10 -rss_limit_mb=2048 -close_fd_mask=3 -artifact_prefix="$findings/" \
         "${extra[@]}" "$finding" >"$log" 2>&1; then
      echo "fuzz_$name: $finding no longer fails: move it into fuzz/corpus/$name/"
    else
      echo "fuzz_$name: open finding $finding still fails (fuzz/findings/README.md)"
      open_findings=1
    fi
  done
  if ((open_findings)); then
    echo "fuzz_$name: not fuzzed while it has open findings"
    return 0
  fi
  # shellcheck disable=SC2086  # FUZZ_ARGS holds several options
  if ! TMPDIR="$scratch_parent" "$build/bin/fuzz_$name" "${options[@]}" ${FUZZ_ARGS:-} \
        "$corpus" "fuzz/corpus/$name" >"$log" 2>&1; then
    grep -E "ERROR|SUMMARY|fuzz property|Test unit written" "$log" || tail -n 20 "$log"
    echo "fuzz_$name: FAILED (report: $log, input in $findings/)"
    return 1
  fi
  local runs speed coverage
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  speed=$(sed -n 's/^stat::average_exec_per_sec: *//p' "$log")
  coverage=$(grep -E '^#[0-9]+.*(DONE|pulse|INITED)' "$log" | tail -n 1 | grep -oE 'cov: [0-9]+ ft: [0-9]+')
  echo "fuzz_$name: $runs executions, $speed/s, $coverage, no crash, hang or leak"
}

# The targets run side by side, one a core (FUZZ_JOBS, at most half the
# processors by default, so that each keeps a core to itself); their reports
# are printed in the targets' order once all have ended.
jobs=${FUZZ_JOBS:-$(( $(nproc) / 2 > 0 ? $(nproc) / 2 : 1 ))}
reports="$scratch_parent/reports"
mkdir -p "$reports"
running=0
for name in $targets; do
  if ((running >= jobs)); then
    wait -n || true
    running=$((running - 1))
  fi
  (
    if fuzz_one "$name" >"$reports/$name.out" 2>&1; then
      echo 0 >"$reports/$name.status"
    else
      echo 1 >"$reports/$name.status"
    fi
  ) &
  running=$((running + 1))
done
wait
status=0
for name in $targets; do
  cat "$reports/$name.out"
  [[ $(cat "$reports/$name.status") == 0 ]] || status=1
done
exit "$status"
