#!/usr/bin/env bash
# Builds the sample data twice, each time in a new build folder, and prints
# how long the pipeline takes (the tools' own compile apart), the size of
# data.qmp, and whether the two packs are the same bytes.
#   JOBS=8 tools/sample-data-bench.sh
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=${JOBS:-$(nproc)}
now() { date +%s.%N; }
for run in 1 2; do
  dir=build/data-bench-$run
  rm -rf "$dir"
  t0=$(now)
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=Release -DPELNORA_TESTS=OFF >/dev/null
  cmake --build "$dir" --target datagen qmpack sampledata uic fontbake -j "$jobs" >/dev/null
  t1=$(now)
  cmake --build "$dir" --target sample-data -j "$jobs" >/dev/null
  t2=$(now)
  size=$(stat -c %s "$dir/data/data.qmp")
  awk -v r="$run" -v a="$t0" -v b="$t1" -v c="$t2" -v s="$size" 'BEGIN {
    printf "run %d: tools %.1f s, data pipeline %.1f s, data.qmp %.2f MiB (%d bytes)\n", r, b - a, c - b, s / 1048576, s }'
done
if cmp -s build/data-bench-1/data/data.qmp build/data-bench-2/data/data.qmp; then
  echo "the two packs are identical"
else
  echo "the two packs differ" >&2
  exit 1
fi
