#pragma once
// Music: a looping score in text turned into a Standard MIDI File, and the
// seamless loop made from FluidSynth's rendering of it.
//
// A score:
//   tempo 112        beats a minute
//   beats 4          beats a bar
//   bars 8           the loop's length
//   tail 3           seconds rendered past the loop's end (release, reverb)
//   peak 0.7         the loop's loudest sample, 0..1 of full scale (0.7, about
//                    -3 dB, unless given: room for the encoder's overshoot)
//   track NAME channel 1..16 program 0..127 [volume V] [pan P] [reverb R] [chorus C]
//     notes ...
// Notes: c4 f#3 eb5 (middle C is c4), chords c4+e4+g4, drum names on channel
// 10 (kick, snare, hat ...), n60 for a raw key, r for a rest; ":1/2" or ":1.5"
// after a note gives its length in beats (else the last length is kept);
// vel=90 and gate=0.8 change the loudness and the sounding part of the
// following notes; "[ ... ]x4" plays a passage four times; "|" is ignored.
// Every track must last exactly the loop.
#include <string>

#include "TextSource.h"

namespace datagen {

struct ScoreTiming {
    double tempo = 120;
    int beats = 4;
    int bars = 4;
    double tail = 2;
    double peak = 0.7;
    double loopSeconds() const { return bars * beats * 60.0 / tempo; }
};

void buildMidi(const TextSource& score, const std::string& outPath);
ScoreTiming readTiming(const TextSource& score);
// Folds whatever the rendering holds past the loop's end back onto its start,
// so the end runs into the beginning as the next pass would, and scales the
// whole to a peak of peakLevel (0..1). Reads and writes 16-bit PCM WAVE.
void foldLoop(const ScoreTiming& timing, const std::string& inWav, const std::string& outWav, double peakLevel);

} // namespace datagen
