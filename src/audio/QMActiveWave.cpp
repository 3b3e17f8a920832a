#include "audio/QMActiveWave.h"

#include "audio/QMSound.h"

void QMActiveWave::start(QMWave* w, bool loopIt, float vol, float pitch)
{
    wave = w;
    position = 0;
    volume = vol * w->volume;
    // Whole frames only: the odd byte of a mono wave, and the part frame of a
    // stereo one, are never read.
    const uint32_t frameBytes = w->channels == 2 ? 4u : 2u;
    end = (w->size / frameBytes) * frameBytes * 128u;
    startDelayFrames = 0;
    loop = loopIt ? 1 : 0;
    setPitch(pitch);
    leftGain = 1.0f;
    rightGain = 1.0f;
    categoryVolume = QMSound::categoryVolumeSlot(w->category);
}

void QMActiveWave::setPitch(float pitch)
{
    const float wavePitch = wave ? wave->pitchFactor : 1.0f;
    const float s = wavePitch * pitch * 256.0f;
    // Out-of-range or NaN pitches would make the conversion undefined; they
    // hold the voice still instead.
    if (!(s > -2147483520.0f && s < 2147483520.0f))
        step = 0;
    else
        step = static_cast<int32_t>(s);
}

void QMActiveWave3d::start(QMWave* w, bool loopIt, const SoundVec3& at, float minDist, float maxDist, float vol,
                           float pitch)
{
    QMActiveWave::start(w, loopIt, vol, pitch);
    pos = at;
    minDistance = minDist;
    maxDistance = maxDist;
    minDistanceSq = minDist * minDist;
    maxDistanceSq = maxDist * maxDist;
}

void VoiceList::pushFront(QMActiveWave* v)
{
    v->prev = nullptr;
    v->next = head;
    if (head)
        head->prev = v;
    head = v;
    v->mixPrev = nullptr;
    v->mixNext = nullptr;
    ++count;
}

QMActiveWave* VoiceList::popFront()
{
    QMActiveWave* v = head;
    if (v)
        unlink(v);
    return v;
}

void VoiceList::unlink(QMActiveWave* v)
{
    if (v->prev)
        v->prev->next = v->next;
    else
        head = v->next;
    if (v->next)
        v->next->prev = v->prev;
    v->prev = nullptr;
    v->next = nullptr;
    --count;
}

void VoiceList::freeAll()
{
    while (QMActiveWave* v = popFront())
        delete v;
}

QMActiveWave* VoiceHandle::get() const
{
    // The epoch check comes first: after the output shut down the voice
    // itself is gone and must not be read.
    if (!voice_ || epoch_ != QMSound::voiceEpoch() || voice_->generation != generation_)
        return nullptr;
    return voice_;
}
