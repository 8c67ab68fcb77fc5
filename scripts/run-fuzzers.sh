#!/usr/bin/env bash
# Runs every libFuzzer program listed by the fuzzing build (make fuzz) for a
# bounded time each, several side by side, from its checked-in seeds.
#   scripts/run-fuzzers.sh <fuzz_targets.txt> [seconds=60] [jobs=nproc] [name regex] [runs=0]
#   [processes=1]
# runs > 0 also stops each program after that many executions (the one that
# gets there first of time and runs ends it); a program stopped by time
# before its runs is reported short and fails the script.
# processes > 1 runs each program as that many processes sharing one corpus
# (libFuzzer's fork mode), for the slow programs; runs then counts the
# executions of all of them.
# Each program fuzzes in a scratch copy of its seeds (the checked-in folder is
# never written). A finding stops that program: the input is kept in
# findings/<program>/ beside the list and the script fails. The summary gives
# each program's executions.
set -euo pipefail

list=$1
export FUZZ_SECONDS=${2:-60}
jobs=${3:-$(nproc)}
filter=${4:-.}
export FUZZ_RUNS=${5:-0}
export FUZZ_FORK=${6:-1}
root=$(cd "$(dirname "$list")" && pwd)
export FUZZ_FINDINGS="$root/findings" FUZZ_LOGS="$root/fuzz_logs"
# The programs log a line for each malformed input they are fed: a log
# kept whole grew to several GB in minutes and filled the disk. Its end,
# where a finding's report and the final statistics are, is kept.
export FUZZ_LOG_BYTES=$((8 * 1024 * 1024))
export FUZZ_LSAN_SUPP="$(cd "$(dirname "$0")/.." && pwd)/cmake/lsan_fuzz.supp"
mkdir -p "$FUZZ_FINDINGS" "$FUZZ_LOGS"

run_one() {
  local name=$1 program=$2 seeds=$3
  local scratch status=0 runs bound=()
  if [ "$FUZZ_RUNS" -gt 0 ]; then bound=(-runs="$FUZZ_RUNS"); fi
  if [ "$FUZZ_FORK" -gt 1 ]; then bound+=(-fork="$FUZZ_FORK"); fi
  scratch=$(mktemp -d)
  if [ "$seeds" != "-" ]; then cp -r "$seeds"/. "$scratch"/; fi
  mkdir -p "$FUZZ_FINDINGS/$name"
  # The program's own exit status goes through a file: this function runs
  # in a shell of its own (xargs), without the script's pipefail, and a
  # pipeline's status is its last command's.
  {
    ASAN_OPTIONS=allocator_may_return_null=1:detect_leaks=1 \
    LSAN_OPTIONS=suppressions=$FUZZ_LSAN_SUPP:print_suppressions=0 \
    UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 LP_NUM_THREADS=0 \
      "$program" -max_total_time="$FUZZ_SECONDS" -timeout=25 -rss_limit_mb=4096 \
        -malloc_limit_mb=2560 -print_final_stats=1 -artifact_prefix="$FUZZ_FINDINGS/$name/" \
        "${bound[@]}" "$scratch" 2>&1
    echo $? >"$scratch.status"
  } | tail -c "$FUZZ_LOG_BYTES" >"$FUZZ_LOGS/$name.log"
  status=$(cat "$scratch.status" 2>/dev/null || echo 1)
  rm -rf "$scratch" "$scratch.status"
  # One process prints its final statistics; fork mode its running total
  # ("#N: cov: ...") and, when the runs end it, "fuzzed for N iterations".
  runs=$(grep -a -o -e 'stat::number_of_executed_units: *[0-9]*' -e '^#[0-9]*: cov' \
           -e 'fuzzed for [0-9]* iterations' "$FUZZ_LOGS/$name.log" | grep -o '[0-9][0-9]*' |
         tail -1 || true)
  if [ "$status" -eq 0 ] && [ "$FUZZ_RUNS" -gt 0 ] && [ "${runs:-0}" -lt "$FUZZ_RUNS" ]; then
    rmdir "$FUZZ_FINDINGS/$name" 2>/dev/null || true
    printf '%-40s SHORT  %12s runs (log: %s)\n' "$name" "${runs:-?}" "$FUZZ_LOGS/$name.log"
    return 1
  elif [ "$status" -eq 0 ]; then
    rmdir "$FUZZ_FINDINGS/$name" 2>/dev/null || true
    printf '%-40s ok     %12s runs\n' "$name" "${runs:-?}"
  else
    printf '%-40s FAILED %12s runs (log: %s)\n' "$name" "${runs:-?}" "$FUZZ_LOGS/$name.log"
    return 1
  fi
}
export -f run_one

status=0
awk -v re="$filter" '$1 ~ re' "$list" |
  xargs -P "$jobs" -L 1 bash -c 'run_one "$1" "$2" "$3"' _ || status=$?
if [ "$status" -ne 0 ]; then
  echo "run-fuzzers: findings above (inputs under $FUZZ_FINDINGS)"
  exit 1
fi
