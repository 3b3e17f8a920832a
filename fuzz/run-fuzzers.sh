#!/usr/bin/env bash
# Runs the harnesses of a fuzzing build for a set time each, a few at once,
# then prints per harness the executions, the coverage reached, the peak
# memory, the slowest input and any finding (saved with its input).
#   run-fuzzers.sh BUILD_DIR SECONDS JOBS [HARNESS...]
# Each harness keeps its corpus in BUILD_DIR/fuzz/runs/<harness>/corpus, so
# a later run goes on from where this one stopped; findings land in
# BUILD_DIR/fuzz/runs/<harness>/findings.
set -uo pipefail
build=$1
seconds=$2
jobs=$3
shift 3
runs=$build/fuzz/runs

harnesses=("$@")
if [ ${#harnesses[@]} -eq 0 ]; then
  for f in "$build"/fuzz/fuzz_*; do
    [ -x "$f" ] && harnesses+=("${f##*/fuzz_}")
  done
fi

run_one() {
  local h=$1 dir=$runs/$1
  mkdir -p "$dir/corpus" "$dir/findings"
  # The target's own chatter (decoder warnings) is dropped; libFuzzer's
  # report, sanitizer reports included, stays in the log.
  "$build/fuzz/fuzz_$h" "$dir/corpus" "$build/fuzz/seeds/$h" \
    -max_total_time="$seconds" -rss_limit_mb=2048 -malloc_limit_mb=2048 -timeout=10 \
    -print_final_stats=1 -close_fd_mask=3 -artifact_prefix="$dir/findings/" \
    >"$dir/log.txt" 2>&1
  echo $? >"$dir/status"
}

echo "fuzz: ${#harnesses[@]} harnesses, ${seconds}s each, $jobs at a time"
for h in "${harnesses[@]}"; do
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do
    wait -n
  done
  echo "fuzz: starting $h"
  run_one "$h" &
done
wait

stat() { grep -o "^stat::$2: *[0-9.]*" "$1" | tail -1 | awk '{print $2}'; }
failed=0
printf '%-12s %12s %8s %8s %9s %10s  %s\n' harness executions cov features "peak MB" "slowest s" findings
for h in "${harnesses[@]}"; do
  log=$runs/$h/log.txt
  execs=$(stat "$log" number_of_executed_units)
  peak=$(stat "$log" peak_rss_mb)
  slowest=$(stat "$log" slowest_unit_time_sec)
  cov=$(grep -o 'cov: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  ft=$(grep -o 'ft: [0-9]*' "$log" | tail -1 | awk '{print $2}')
  found=$(ls "$runs/$h/findings" 2>/dev/null | tr '\n' ' ')
  status=$(cat "$runs/$h/status" 2>/dev/null || echo '?')
  if [ -n "$found" ] || [ "$status" != 0 ]; then
    failed=1
    [ -z "$found" ] && found="exit status $status, see $log"
  fi
  printf '%-12s %12s %8s %8s %9s %10s  %s\n' "$h" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${peak:-?}" "${slowest:-?}" "${found:-none}"
done
[ $failed -eq 0 ] || echo "fuzz: findings are in $runs/<harness>/findings (logs beside them)"
exit $failed
