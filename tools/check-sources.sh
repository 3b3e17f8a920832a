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
    [[ $line =~ ^[^:]+:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*\"([a-z]+)/ ]] || continue
    target=${BASH_REMATCH[1]}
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

# Reports the grep hits ("file:line:text") that name a game, but for the
# files its table of known exceptions lists; and each listed file with no
# hit, so that the table only shrinks.
report_hits() {
  local hits=$1 stale=$4
  local -n exceptions=$2
  local unexpected="" line file
  local -A named=()
  while IFS= read -r line; do
    [ -n "$line" ] || continue
    file=${line%%:*}
    named[$file]=1
    [ -n "${exceptions[$file]+x}" ] || unexpected+="$line"$'\n'
  done <<< "$hits"
  if [ -n "$unexpected" ]; then
    echo "check-sources: $3:" >&2
    printf '%s' "$unexpected" >&2
    fail=1
  fi
  for file in "${!exceptions[@]}"; do
    if [ -z "${named[$file]+x}" ]; then
      echo "check-sources: $file $stale" >&2
      fail=1
    fi
  done
}

# One game, one folder (docs/ARCHITECTURE.md, "Adding a game"): the shared
# layers below the games and the shell above them name no particular game.
# They may not include a game's folder, name a class or struct a game's folder
# declares, nor take a game's kind or board mode by name (GameKind::k...,
# BoardMode::k...: only state/TileKinds.h, which defines the ids, names them).
# The level screen asks the game's descriptor instead (games/GameDescriptor.h).
# Comment lines are not read.
game_classes=$(grep -hoE '^(class|struct)[[:space:]]+[A-Za-z_][A-Za-z0-9_]*([[:space:]]+final)?([[:space:]]*[:{]|[[:space:]]*$)' src/games/*/*.h \
                 | awk '{print $2}' | sort -u | paste -sd'|' -)
# Files not cleared yet, each with its reason. A file listed here that no
# longer names a game fails the check, so the list only shrinks.
declare -A game_name_exceptions=(
  [src/state/LevelDef.cpp]="a level record reads its letters by board mode: what a letter means is part of the level format"
  [src/state/Campaign.cpp]="the campaign's table says which game plays each set and its challenge rounds, as ids; it branches on none"
)
hits=""
if [ -n "$game_classes" ]; then
  hits=$(grep -rnE "#include[[:space:]]*\"games/[a-z_]+/|\\b($game_classes)\\b|\\b(GameKind|BoardMode)::k[A-Z]" \
           src/puzzle src/fx src/widgets src/state src/shell --include='*.cpp' --include='*.h' \
         | grep -v '^src/state/TileKinds\.h:' | grep -vE '^[^:]+:[0-9]+:[[:space:]]*(//|\*)' || true)
fi
report_hits "$hits" game_name_exceptions \
  "a shared layer or the shell names a particular game (ask the game's descriptor, games/GameDescriptor.h)" \
  "names no game any more: take it off the known exceptions in tools/check-sources.sh"

# The shared widgets draw no game's pictures and build nothing on a game's
# trees: a game's widgets and its pictures on the shared ones (a door's sign,
# a level button's ornaments, a help topic) are registered by the game with
# its parts (games/GameDescriptor.h, registerParts). So src/widgets names no
# layout tree, picture, rectangle, text, sequence or event whose name carries
# a game's word (the words below are the layout's names for the games; a new
# game adds its own). Widget ids are not read: the front screen's signs
# (widgets/Installer.cpp) and the game popup's pieces (widgets/PopupOverlay.cpp)
# go by campaign set, whose names are the games' words. Comment lines are not
# read; a listed file that names none fails the check.
game_words='FIREWORK|ROCKET|SMOOTHIE|STALL|FRUIT|CUSTOMER|TIKI|SNAP|PAIRS|BASH|POPPING|FUSE'
declare -A game_layout_exceptions=(
  [src/widgets/GameIndicators.cpp]="the popups' turning coin takes the coin sheet of the campaign set on show, as the map screens take the set's look"
)
hits=$(grep -rnE "\b(tree::TREE|img::IMG|rect::RECT|str::STR|seq::SEQ|evl::EVL)_[A-Z0-9_]*($game_words)" src/widgets \
         --include='*.cpp' --include='*.h' | grep -vE '^[^:]+:[0-9]+:[[:space:]]*(//|\*)' || true)
report_hits "$hits" game_layout_exceptions \
  "src/widgets names a game's layout tree or picture (let the game register it with its parts)" \
  "names no game's layout any more: take it off the exceptions in tools/check-sources.sh"

exit $fail
