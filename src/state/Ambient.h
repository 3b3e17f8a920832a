#pragma once
// Scenery sounds played as sequences of single sounds: an emitter plays one
// sample, or two in turn, in bursts of random length with a random volume,
// pitch and (optionally) stereo position per burst, and random pauses inside
// and between bursts. Records come from a pool that grows by 16 and is freed
// only at exit, so a tick allocates nothing.
#include "audio/QMActiveWave.h"

class QMWave;

struct AmbientEmitter {
    AmbientEmitter* nextFree = nullptr;
    QMWave* sampleA = nullptr; // the next to play
    QMWave* sampleB = nullptr;
    int burstMin = 0;
    int burstExtra = 0;
    float pauseInsideBase = 0;
    float pauseInsideExtra = 0;
    int playsLeft = 0;
    float pitch = 0;
    float volume = 0;
    float pauseBetweenBase = 0;
    float pauseBetweenExtra = 0;
    float pitchMin = 0, pitchMax = 0;
    float volumeMin = 0, volumeMax = 0;
    float leftGain = 1, rightGain = 1;
    bool randomPan = false;
    AmbientEmitter* nextActive = nullptr;
    float countdown = 0;

    void init(QMWave* a, QMWave* b, int burstMinimum, int burstExtraCount, float insideBase, float insideExtra,
              float betweenBase, float betweenExtra, float volMin, float volMax, float pitchMinimum, float pitchMaximum,
              bool pan);
    void tick(float dt);
};

namespace AmbientEmitterPool {
// A record, growing the pool by 16 when it is empty; null when memory runs out.
AmbientEmitter* take();
void give(AmbientEmitter* emitter);
bool grow(int count);
// Frees every record (at exit); no emitter may be active.
void freeAll();
int freeCount();
} // namespace AmbientEmitterPool

AmbientEmitter* addAmbientEmitterPair(QMWave* a, QMWave* b, int burstMin, int burstExtra, float insideBase,
                                      float insideExtra, float betweenBase, float betweenExtra, float volMin,
                                      float volMax, float pitchMin, float pitchMax, bool randomPan);
AmbientEmitter* addAmbientEmitter(QMWave* sample, int burstMin, int burstExtra, float insideBase, float insideExtra,
                                  float betweenBase, float betweenExtra, float volMin, float volMax, float pitchMin,
                                  float pitchMax, bool randomPan);
void updateAmbientEmitters(float dt);
// Every active emitter back to the pool; sounds already playing finish.
void stopAmbientEmitters();
int activeAmbientEmitters();

// Moves the sample's default volume toward target at 0.5 per second,
// without passing it.
void approachVolume(float elapsed, QMWave* sample, float target);

// Seams for tests: how an emitter plays (the game: playAmbient) and where its
// random numbers in [0, 1) come from (the game: the program's generator).
struct AmbientSeams {
    VoiceHandle (*play)(QMWave* sample, bool loop, float volume, float pitch) = nullptr;
    float (*uniform)() = nullptr;
};
extern AmbientSeams ambientSeams;
