#!/usr/bin/env bash
# Source rules that the compiler cannot enforce; run by `make check`.
set -uo pipefail
cd "$(dirname "$0")/.."
fail=0

# Random numbers come only from our own generator (platform/CrtRand).
hits=$(grep -rnE '(^|[^A-Za-z0-9_:.>]|(^|[^A-Za-z0-9_])::)(std::)?(s?rand(om)?|rand_r|[dlmejn]rand48)[[:space:]]*\(|#include[[:space:]]*<random>|std::(mt19937|minstd_rand|default_random_engine|random_device|ranlux)' src \
       --include='*.cpp' --include='*.h' | grep -v '^src/platform/CrtRand\.' | grep -vE '^[^:]+:[0-9]+:[[:space:]]*(//|\*)' || true)
if [ -n "$hits" ]; then
  echo "check-sources: game code must use qmRand(), not the C library's generators (rand, random, rand48 ...) or <random>:" >&2
  echo "$hits" >&2
  fail=1
fi

# Only the platform layer sees SDL.
hits=$(grep -rnE '#include[[:space:]]*[<"]SDL' src --include='*.cpp' --include='*.h' | grep -v '^src/platform/' || true)
if [ -n "$hits" ]; then
  echo "check-sources: only src/platform may include SDL headers:" >&2
  echo "$hits" >&2
  fail=1
fi

exit $fail
