#!/usr/bin/env bash
# sfx.sh RECIPES NAME OUT
# Synthesizes one sound effect from its recipe line, "NAME | OPTIONS | VOICES":
#   OPTIONS  words: "adpcm" (MS-ADPCM WAVE), "44100" (that rate; else 22050)
#   VOICES   sox effect chains that each start from silence, e.g.
#            "synth 0.2 sine 880 fade q 0.001 0.2 0.15"; "&" mixes chains,
#            ";" plays groups one after another, "@0.1" at a chain's start
#            delays it by 0.1 s.
# Every effect fades in and out over 3 ms, so it never clicks at its ends,
# and peaks at -1 dB (Ogg at -3 dB, room for the encoder's
# overshoot), so nothing clips; the voices are mixed in floating point. sox runs repeatable (-R), so noise is the same
# on every run, and the Ogg stream serial comes from the name.
set -euo pipefail
recipes=$1 name=$2 out=$3

line=$(awk -F'|' -v n="$name" '
  /^[[:space:]]*#/ { next }
  { k = $1; gsub(/^[[:space:]]+|[[:space:]]+$/, "", k); if (k == n) { print; found = 1; exit } }
  END { if (!found) exit 1 }' "$recipes") || { echo "sfx.sh: no recipe for \"$name\" in $recipes" >&2; exit 1; }
opts=$(printf '%s' "$line" | awk -F'|' '{ print $2 }')
voices=$(printf '%s' "$line" | cut -d'|' -f3-)

rate=22050 encoding=(-e signed-integer -b 16)
for o in $opts; do
  case $o in
    adpcm) encoding=(-e ms-adpcm) ;;
    44100) rate=44100 ;;
    *) echo "sfx.sh: \"$name\": unknown option \"$o\"" >&2; exit 1 ;;
  esac
done

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
sox=(sox -R -V1)

groups=()
IFS=';' read -ra group_texts <<< "$voices"
for g in "${!group_texts[@]}"; do
  IFS='&' read -ra chains <<< "${group_texts[$g]}"
  parts=()
  for c in "${!chains[@]}"; do
    read -ra words <<< "${chains[$c]}"
    pad=()
    if [[ ${words[0]:-} == @* ]]; then
      pad=(pad "${words[0]#@}")
      words=("${words[@]:1}")
    fi
    [ ${#words[@]} -gt 0 ] || { echo "sfx.sh: \"$name\": an empty voice" >&2; exit 1; }
    # The generators make full-scale waves and filters overshoot them, so
    # each voice drops 6 dB right after its generator.
    chain=("${words[0]}")
    lowered=0
    for w in "${words[@]:1}"; do
      if [ $lowered -eq 0 ]; then
        case $w in
          fade|highpass|lowpass|bandpass|tremolo|vol|pad|reverb|bend|echo|overdrive)
            chain+=(gain -6); lowered=1 ;;
        esac
      fi
      chain+=("$w")
    done
    [ $lowered -eq 1 ] || chain+=(gain -6)
    words=("${chain[@]}")
    part="$tmp/g${g}v${c}.wav"
    "${sox[@]}" -V2 -n -r "$rate" -c 1 -e floating-point -b 32 "$part" "${words[@]}" "${pad[@]}"
    parts+=("$part")
  done
  grp="$tmp/g${g}.wav"
  if [ ${#parts[@]} -gt 1 ]; then
    "${sox[@]}" -m "${parts[@]}" "$grp"
  else
    mv "${parts[0]}" "$grp"
  fi
  groups+=("$grp")
done

mkdir -p "$(dirname "$out")"
case $name in
  *.ogg)
    "${sox[@]}" "${groups[@]}" -r "$rate" -c 1 -b 16 "$tmp/all.wav" fade q 0.003 -0 0.003 gain -n -3
    serial=$(printf '%s' "$name" | cksum | cut -d' ' -f1)
    oggenc -Q -q 4 -s "$serial" -o "$out" "$tmp/all.wav"
    ;;
  *.wav)
    "${sox[@]}" "${groups[@]}" -r "$rate" -c 1 "${encoding[@]}" "$out" fade q 0.003 -0 0.003 gain -n -1
    ;;
  *) echo "sfx.sh: \"$name\" is neither .wav nor .ogg" >&2; exit 1 ;;
esac
