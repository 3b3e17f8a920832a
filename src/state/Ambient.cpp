/*
 * Runs the scenery emitters as countdown timers. An emitter is taken from the pool, filled in and
 * pushed onto an active list; each update lowers its countdown, and when that runs out it plays a
 * sound and picks the wait until the next. The free and active lists are threaded through the
 * records themselves, so a record belongs in one of them at a time. Stopping returns the active
 * records to the pool, whose memory stays until the whole pool is freed.
 */
#include "state/Ambient.h"
#include "state/GameState.h"

#include <cstddef>
#include <new>
#include <utility>
#include <vector>

#include "audio/QMWave.h"
#include "engine/Settings.h"
#include "platform/CrtRand.h"
#include "state/GameSound.h"

AmbientSeams ambientSeams;

namespace {

AmbientEmitter* g_free = nullptr;
AmbientEmitter* g_active = nullptr;
// The start of each array made by grow. freeAll needs these, because a record inside an array
// cannot be deleted on its own.
std::vector<AmbientEmitter*> g_blocks;

float r()
{
    if (ambientSeams.uniform)
        return ambientSeams.uniform();
    // Dividing by 32768 keeps a 15-bit value below 1. tick relies on that: a result of 1 would
    // make a burst one play longer than burstMin + burstExtra.
    return static_cast<float>(qmRand()) / 32768.0f;
}

// Sample length in seconds as the emitters judge it: 16-bit bytes at 44000
// per second.
float byteSeconds(const QMWave* w) { return w ? static_cast<float>(w->size) / 44000.0f : 0.0f; }

} // namespace

void AmbientEmitter::init(QMWave* a, QMWave* b, int burstMinimum, int burstExtraCount, float insideBase,
                          float insideExtra, float betweenBase, float betweenExtra, float volMin, float volMax,
                          float pitchMinimum, float pitchMaximum, bool pan)
{
    sampleA = a;
    sampleB = b;
    burstMin = burstMinimum;
    burstExtra = burstExtraCount;
    pauseInsideBase = insideBase;
    pauseInsideExtra = insideExtra;
    pauseBetweenBase = betweenBase;
    pauseBetweenExtra = betweenExtra;
    volumeMin = volMin;
    volumeMax = volMax;
    pitchMin = pitchMinimum;
    pitchMax = pitchMaximum;
    randomPan = pan;
    playsLeft = 0;
    pitch = 0;
    volume = 0;
    leftGain = rightGain = 1.0f;
    // A random first wait spreads out emitters that are added together. As playsLeft is 0, the
    // first sound opens a new burst.
    countdown = r() * (pauseBetweenBase + pauseBetweenExtra + byteSeconds(sampleA));
}

void AmbientEmitter::tick(float dt)
{
    countdown -= dt;
    if (countdown > 0.0f)
        return;
    if (playsLeft <= 0) {
        if (randomPan) {
            // p runs from -1 to 1 and only the far side is lowered: -0.25 gives left 1 and right
            // 0.75, 0.25 the reverse.
            const float p = 2.0f * r() - 1.0f;
            if (p < 0.0f) {
                leftGain = 1.0f;
                rightGain = 1.0f + p;
            } else {
                rightGain = 1.0f;
                leftGain = 1.0f - p;
            }
        }
        // The cast truncates: with burstMin 2 and burstExtra 3, a draw of 0.5 gives 2 + 2 = 4
        // plays, and the range is 2 to 5.
        playsLeft = static_cast<int>(r() * static_cast<float>(burstExtra + 1)) + burstMin;
        if (playsLeft < 1)
            playsLeft = 1;
        volume = volumeMin + r() * (volumeMax - volumeMin);
        pitch = pitchMin + r() * (pitchMax - pitchMin);
    }
    --playsLeft;
    auto play = ambientSeams.play ? ambientSeams.play : &playAmbient;
    VoiceHandle voice = play(sampleA, false, volume * (static_cast<float>(Settings::ambVolume) / 255.0f), pitch);
    // playAmbient returns an empty handle while muted or inactive, so there may be no voice; the
    // burst and its countdown go on regardless.
    if (randomPan)
        if (QMActiveWave* v = voice.get()) {
            v->leftGain = leftGain;
            v->rightGain = rightGain;
        }
    // The next sound starts 125 ms before this one ends, plus the pause.
    countdown = pitch * byteSeconds(sampleA);
    // An 88000-byte sample counts as 2 seconds, so at pitch 1 the wait is 1.875 seconds plus a
    // pause. Shorter sounds than the overlap skip the cut, which would make the wait negative.
    if (countdown > 0.125f)
        countdown -= 0.125f;
    if (playsLeft > 0)
        countdown += pauseInsideBase + r() * pauseInsideExtra;
    else
        countdown += pauseBetweenBase + r() * pauseBetweenExtra;
    // Done last, since the wait above is measured on the sample just played.
    std::swap(sampleA, sampleB);
}

namespace AmbientEmitterPool {

bool grow(int count)
{
    auto* block = new (std::nothrow) AmbientEmitter[static_cast<std::size_t>(count)];
    if (!block)
        return false;
    g_blocks.push_back(block);
    for (int i = 0; i < count; ++i)
        give(&block[i]);
    return true;
}

AmbientEmitter* take()
{
    if (!g_free && !grow(16))
        return nullptr;
    AmbientEmitter* e = g_free;
    g_free = e->nextFree;
    e->nextFree = nullptr;
    return e;
}

void give(AmbientEmitter* emitter)
{
    if (!emitter)
        return;
    // The record must already be out of the active list, or clearing this link would cut off the
    // emitters behind it.
    emitter->nextActive = nullptr;
    emitter->nextFree = g_free;
    g_free = emitter;
}

void freeAll()
{
    g_active = nullptr;
    g_free = nullptr;
    for (AmbientEmitter* block : g_blocks)
        delete[] block;
    g_blocks.clear();
}

int freeCount()
{
    int n = 0;
    for (AmbientEmitter* e = g_free; e; e = e->nextFree)
        ++n;
    return n;
}

} // namespace AmbientEmitterPool

AmbientEmitter* addAmbientEmitterPair(QMWave* a, QMWave* b, int burstMin, int burstExtra, float insideBase,
                                      float insideExtra, float betweenBase, float betweenExtra, float volMin,
                                      float volMax, float pitchMin, float pitchMax, bool randomPan)
{
    AmbientEmitter* e = AmbientEmitterPool::take();
    if (!e)
        return nullptr;
    e->init(a, b, burstMin, burstExtra, insideBase, insideExtra, betweenBase, betweenExtra, volMin, volMax, pitchMin,
            pitchMax, randomPan);
    e->nextActive = g_active;
    g_active = e;
    return e;
}

AmbientEmitter* addAmbientEmitter(QMWave* sample, int burstMin, int burstExtra, float insideBase, float insideExtra,
                                  float betweenBase, float betweenExtra, float volMin, float volMax, float pitchMin,
                                  float pitchMax, bool randomPan)
{
    return addAmbientEmitterPair(sample, sample, burstMin, burstExtra, insideBase, insideExtra, betweenBase,
                                 betweenExtra, volMin, volMax, pitchMin, pitchMax, randomPan);
}

void updateAmbientEmitters(float dt)
{
    for (AmbientEmitter* e = g_active; e; e = e->nextActive)
        e->tick(dt);
}

void stopAmbientEmitters()
{
    while (g_active) {
        // give clears nextActive, so the link is read first.
        AmbientEmitter* next = g_active->nextActive;
        AmbientEmitterPool::give(g_active);
        g_active = next;
    }
}

int activeAmbientEmitters()
{
    int n = 0;
    for (AmbientEmitter* e = g_active; e; e = e->nextActive)
        ++n;
    return n;
}

void approachVolume(float elapsed, QMWave* sample, float target)
{
    if (!sample)
        return;
    // With elapsed 0.1 the step is 0.05: a volume of 0.48 heading for 0.5 reaches 0.53 and is
    // clamped to 0.5.
    const float step = elapsed * 0.5f;
    if (sample->volume < target) {
        sample->volume += step;
        if (sample->volume > target)
            sample->volume = target;
    } else if (sample->volume > target) {
        sample->volume -= step;
        if (sample->volume < target)
            sample->volume = target;
    }
}
