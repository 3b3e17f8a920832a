#pragma once
// Voices: a sound being played, plain or at a position, taken from the
// fixed pools of the sound output.
#include <cstdint>

#include "audio/QMWave.h"

// A point in the game's space for positional sound. The sound output keeps
// its own small vector type because it sits below the renderer's maths.
struct SoundVec3 {
    float x = 0.0f;
    float y = 0.0f;
    float z = 0.0f;

    float lengthSquared() const { return x * x + y * y + z * z; }
    SoundVec3 operator-(const SoundVec3& o) const { return {x - o.x, y - o.y, z - o.z}; }
};

class QMActiveWave;

// Called with the voice and 0 when it reaches its end or loop end.
using SoundEndCallback = void (*)(QMActiveWave* voice, int reason);

class QMActiveWave {
public:
    QMActiveWave() = default;
    QMActiveWave(const QMActiveWave&) = delete;
    QMActiveWave& operator=(const QMActiveWave&) = delete;
    virtual ~QMActiveWave() = default;

    virtual int is3d() const { return 0; }

    // Position 0, volume x the wave's default volume, end at the last whole
    // frame, no delay, gains 1.
    void start(QMWave* w, bool loopIt, float vol, float pitch);
    // step = the wave's pitch factor x pitch x 256, truncated toward zero.
    void setPitch(float pitch);

    QMActiveWave* prev = nullptr; // pool or active list
    QMActiveWave* next = nullptr;
    QMActiveWave* mixPrev = nullptr;
    QMActiveWave* mixNext = nullptr;
    uint8_t playing = 0;
    uint8_t autoRelease = 0;
    QMWave* wave = nullptr;
    uint32_t position = 0;         // 24.8
    uint32_t end = 0;              // 24.8
    uint32_t startDelayFrames = 0; // output frames before the voice sounds
    const float* categoryVolume = nullptr;
    float mixedGain = 0.0f;
    int32_t step = 256; // 24.8 samples per output frame per channel
    SoundEndCallback endCallback = nullptr;
    float volume = 1.0f;
    float leftGain = 1.0f;
    float rightGain = 1.0f;
    uint8_t loop = 0;
    // Moves on each time the voice goes back to its pool, so that a handle
    // kept past the end of its sound no longer reaches the voice.
    uint32_t generation = 0;
};

class QMActiveWave3d : public QMActiveWave {
public:
    int is3d() const override { return 1; }

    void start(QMWave* w, bool loopIt, const SoundVec3& at, float minDist, float maxDist, float vol, float pitch);

    uint8_t audible = 0;
    SoundVec3 pos;
    float minDistance = 0.0f;
    float maxDistance = 0.0f;
    float minDistanceSq = 0.0f;
    float maxDistanceSq = 0.0f;
    uint8_t restartWhenAudible = 0;
    uint8_t keepRunningWhileSilent = 1;
};

// A doubly linked list of voices through their pool links.
class VoiceList {
public:
    void pushFront(QMActiveWave* v);
    QMActiveWave* popFront();
    void unlink(QMActiveWave* v);
    void freeAll();

    int count = 0;
    QMActiveWave* head = nullptr;
};

// What a play hands out: the voice together with the generation it had, so a
// stop or pitch change through a handle whose sound has ended and whose
// voice went back to the pool does nothing.
class VoiceHandle {
public:
    VoiceHandle() = default;
    VoiceHandle(QMActiveWave* v, uint32_t poolEpoch) : voice_(v), generation_(v ? v->generation : 0), epoch_(poolEpoch)
    {
    }

    // The voice while this handle still owns it, else null.
    QMActiveWave* get() const;
    explicit operator bool() const { return get() != nullptr; }

private:
    QMActiveWave* voice_ = nullptr;
    uint32_t generation_ = 0;
    uint32_t epoch_ = 0;
};
