#!/usr/bin/env bash
# The slowest tests of the last ctest run, from ctest's own log, slowest
# first: tools/slowest-tests.sh [BUILD_DIR [COUNT]] (build/check, 10).
# `make check` ends with it, so a test that has grown slow is seen when it
# lands.
set -euo pipefail
dir=${1:-build/check}
count=${2:-10}
log="$dir/Testing/Temporary/LastTest.log"
if [[ ! -f $log ]]; then
    echo "no ctest log in $dir" >&2
    exit 1
fi
echo "== the $count slowest tests of the last run (seconds)"
awk '
    /^[0-9]+\/[0-9]+ Test: / { sub(/^[0-9]+\/[0-9]+ Test: /, ""); name = $0 }
    /^Test time = / { printf "%10.2f  %s\n", $4, name }
' "$log" | sort -rn | head -n "$count"
