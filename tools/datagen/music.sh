#!/usr/bin/env bash
# music.sh DATAGEN SOUNDFONT SCORE WORKDIR OUT.ogg
# A music stream from its score: the score as MIDI (datagen midi), rendered
# offline by FluidSynth at 22050 Hz with the General MIDI soundfont, the part
# past the loop's end folded back onto its start (datagen loop) so the stream
# runs on without a seam, then Ogg Vorbis with a serial taken from the name.
set -euo pipefail
datagen=$1 soundfont=$2 score=$3 work=$4 out=$5
name=$(basename "$score" .score)
mkdir -p "$work" "$(dirname "$out")"
"$datagen" midi "$score" "$work/$name.mid"
# No audio driver is opened: -F renders into the file as fast as it can.
fluidsynth -n -i -q -r 22050 -g 0.5 -T wav -O s16 -F "$work/$name.render.wav" \
  -o synth.reverb.active=1 -o synth.chorus.active=1 "$soundfont" "$work/$name.mid" >/dev/null
"$datagen" loop "$score" "$work/$name.render.wav" "$work/$name.loop.wav"
serial=$(printf '%s' "$name" | cksum | cut -d' ' -f1)
oggenc -Q -q 3 -s "$serial" -o "$out" "$work/$name.loop.wav"
