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

# Layering (docs/ARCHITECTURE.md): a folder of src/ includes only from itself
# and the folders below it. The order is
#   platform <- engine <- render <- ui <- fx <- state <- puzzle <- widgets <- games <- shell <- app
# with audio beside render and ui: it takes platform and engine, and fx and
# everything above it take audio.
declare -A below=(
  [platform]=""
  [engine]="platform"
  [render]="platform engine"
  [audio]="platform engine"
  [ui]="platform engine render"
  [fx]="platform engine render audio ui"
  [state]="platform engine render audio ui fx"
  [puzzle]="platform engine render audio ui fx state"
  [widgets]="platform engine render audio ui fx state puzzle"
  [games]="platform engine render audio ui fx state puzzle widgets"
  [shell]="platform engine render audio ui fx state puzzle widgets games"
  [app]="platform engine render audio ui fx state puzzle widgets games shell"
)
hits=""
for layer in "${!below[@]}"; do
  [ -d "src/$layer" ] || continue
  allowed=" $layer ${below[$layer]} "
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    target=$(printf '%s\n' "$line" | sed -E 's/^[^:]+:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([a-z]+)\/.*/\1/')
    # Only the folders of src/ are ranked; other includes are not ours to judge.
    [ -n "${below[$target]+x}" ] || continue
    case "$allowed" in
      *" $target "*) ;;
      *) hits+="$line (src/$layer may not include src/$target)"$'\n' ;;
    esac
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[a-z]+/' "src/$layer" --include='*.cpp' --include='*.h' || true)
done
if [ -n "$hits" ]; then
  echo "check-sources: an include reaches a higher layer (see the layering in docs/ARCHITECTURE.md):" >&2
  printf '%s' "$hits" | sort >&2
  fail=1
fi

exit $fail
