#include "audio/QMSound.h"
#include "audio/AudioState.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>

#include "audio/QMMidi.h"
#include "audio/VolumeCurve.h"
#include "engine/GameClock.h"
#include "platform/audio/WaveOut.h"

#if defined(__GNUC__) && defined(__x86_64__)
#include <immintrin.h>
#define PELNORA_NEAR_GATHER 1
#endif

namespace {

struct Category {
    float userGain = 1.0f;
    float fadeLevel = 1.0f;
    float fadeTarget = 1.0f;
    float fadeSpeed = 1.0f; // per second
    float effective = 0.0f;
};

struct State {
    WaveOutDevice* device = nullptr; // while open
    WaveOutDevice* chosen = nullptr; // for the next init; null = system's
    bool open = false;
    bool started = false;
    std::atomic<bool> shuttingDown{false};
    bool muted = false;

    alignas(16) int16_t samples[2][QMSound::kBufferFrames * 2] = {};
    WaveHeader headers[2];
    bool prepared[2] = {false, false};
    std::atomic<WaveHeader*> finished[2] = {nullptr, nullptr};
    int64_t lastSubmit = 0;

    Category categories[QMSound::kCategories];
    SoundVec3 listener;

    VoiceList plainPool;
    VoiceList positionalPool;
    VoiceList active;
    QMActiveWave* mixHead = nullptr;
    QMActiveWave* mixTail = nullptr;
    int mixCount = 0;
    uint32_t epoch = 1;

    // Mixer scratch: the voices of one buffer and the running sums.
    QMActiveWave* table[QMSound::kMaxMixed] = {};
    alignas(32) float sumLeft[QMSound::kBufferFrames] = {};
    alignas(32) float sumRight[QMSound::kBufferFrames] = {};
};

State& S()
{
    static State state;
    return state;
}

Category* category(int c) { return c >= 0 && c < QMSound::kCategories ? &S().categories[c] : nullptr; }

void appendMix(QMActiveWave* v)
{
    State& s = S();
    v->mixNext = nullptr;
    v->mixPrev = s.mixTail;
    if (s.mixTail)
        s.mixTail->mixNext = v;
    else
        s.mixHead = v;
    s.mixTail = v;
    ++s.mixCount;
}

void clearMix()
{
    State& s = S();
    for (QMActiveWave* v = s.mixHead; v;) {
        QMActiveWave* n = v->mixNext;
        v->mixPrev = v->mixNext = nullptr;
        v = n;
    }
    s.mixHead = s.mixTail = nullptr;
    s.mixCount = 0;
}

// Distance gain and pan; false when the voice sits out this buffer.
bool place(QMActiveWave3d* v)
{
    const SoundVec3 d = S().listener - v->pos;
    const float d2 = d.lengthSquared();
    const float along = d.x; // the ear axis is (1, 0, 0)
    bool include = true;
    float gain;
    if (d2 < v->minDistanceSq) {
        gain = 1.0f;
    } else if (d2 > v->maxDistanceSq) {
        gain = 0.0f;
        include = v->keepRunningWhileSilent && !v->restartWhenAudible;
    } else if (v->maxDistanceSq <= v->minDistanceSq) {
        gain = 1.0f; // no fall-off range: inside the minimum distance
    } else {
        const float t = 1.0f - (d2 - v->minDistanceSq) / (v->maxDistanceSq - v->minDistanceSq);
        gain = t * t;
    }
    const bool wasAudible = v->audible != 0;
    v->audible = gain > 0.0f ? 1 : 0;
    if (v->restartWhenAudible && v->audible && !wasAudible)
        v->position = 0;
    if (gain > 0.0f) {
        const float pan = v->maxDistance > 0.0f ? along / v->maxDistance : 0.0f;
        if (pan < 0.0f) {
            v->leftGain = gain * (1.0f - std::fabs(pan));
            v->rightGain = gain;
        } else {
            v->leftGain = gain;
            v->rightGain = gain * (1.0f - pan);
        }
    }
    return include;
}

void release(QMActiveWave* v)
{
    State& s = S();
    s.active.unlink(v);
    v->wave = nullptr;
    v->position = v->end;
    v->loop = 0;
    v->playing = 0;
    ++v->generation;
    if (v->is3d())
        s.positionalPool.pushFront(v);
    else
        s.plainPool.pushFront(v);
}

void startBuffers()
{
    State& s = S();
    for (int i = 0; i < 2; ++i) {
        std::memset(s.samples[i], 0, sizeof s.samples[i]);
        QMSound::submit(&s.headers[i]);
    }
    s.started = true;
}

// Soft clip: strictly inside +-32760 with no hard limit.
inline int16_t clip(float x)
{
    const float y = 32760.0f * x / (16384.0f + std::fabs(x));
    // A NaN from a caller's gain must not reach the conversion.
    return static_cast<int16_t>(static_cast<int32_t>(y == y ? y : 0.0f));
}

void wrapBuffered(QMWave* w)
{
    if (w->isBuffered())
        static_cast<QMBufferedWave*>(w)->advance();
}

// Weighs n mono samples at 24.8 positions at, at + adv, ... into the sums,
// eight frames a step; gives back how many frames it took. Below two samples
// a step, eight steps stay within sixteen samples of the first, so each group
// is picked out of one load by two lane permutes. It stops before any load
// that would reach past the data, leaving the end to the caller. Products and
// sums are rounded one by one, as the plain form does.
#ifdef PELNORA_NEAR_GATHER
__attribute__((target("avx2"))) uint32_t mixNearAvx2(const int16_t* data, uint32_t samples, uint32_t at, uint32_t adv,
                                                     uint32_t n, float gl, float gr, float* __restrict L,
                                                     float* __restrict R)
{
    uint32_t k = 0;
    if (adv >= 512 || samples < 16)
        return k;
    const __m256i steps =
        _mm256_mullo_epi32(_mm256_setr_epi32(0, 1, 2, 3, 4, 5, 6, 7), _mm256_set1_epi32(static_cast<int>(adv)));
    const __m256i seven = _mm256_set1_epi32(7);
    const __m256 vl = _mm256_set1_ps(gl);
    const __m256 vr = _mm256_set1_ps(gr);
    for (; k + 8 <= n; k += 8, at += 8 * adv) {
        const uint32_t base = at >> 8;
        if (base > samples - 16)
            break;
        const __m256i off =
            _mm256_srli_epi32(_mm256_add_epi32(_mm256_set1_epi32(static_cast<int>(at & 255u)), steps), 8);
        const __m256i raw = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(data + base));
        const __m256i lo = _mm256_cvtepi16_epi32(_mm256_castsi256_si128(raw));
        const __m256i hi = _mm256_cvtepi16_epi32(_mm256_extracti128_si256(raw, 1));
        const __m256i pick = _mm256_blendv_epi8(_mm256_permutevar8x32_epi32(lo, off),
                                                _mm256_permutevar8x32_epi32(hi, off), _mm256_cmpgt_epi32(off, seven));
        const __m256 x = _mm256_cvtepi32_ps(pick);
        _mm256_storeu_ps(L + k, _mm256_add_ps(_mm256_loadu_ps(L + k), _mm256_mul_ps(x, vl)));
        _mm256_storeu_ps(R + k, _mm256_add_ps(_mm256_loadu_ps(R + k), _mm256_mul_ps(x, vr)));
    }
    return k;
}

bool hasAvx2()
{
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2") != 0;
    }();
    return has;
}
#endif

// Plays one voice into the sums for the whole buffer. Voices are taken one
// after another rather than frame by frame; each frame's sums still add the
// voices in table order.
//
// Where the processor has AVX2 the same code runs eight frames a step. That
// set has no fused multiply-add, so both forms round every product and sum
// alike and give the same samples.
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void mixVoice(QMActiveWave* v)
{
    State& s = S();
    constexpr uint32_t N = QMSound::kBufferFrames;
    float* sumLeft = s.sumLeft;
    float* sumRight = s.sumRight;
    uint32_t f = 0;
    while (f < N) {
        QMWave* w = v->wave;
        // Released, or stopped by its end or its callback earlier in this
        // buffer: silent for the rest of it.
        if (!w || !v->playing)
            return;
        if (v->startDelayFrames > 0) {
            const uint32_t skip = std::min(v->startDelayFrames, N - f);
            v->startDelayFrames -= skip;
            f += skip;
            continue;
        }
        const bool stereo = w->channels == 2;
        const uint32_t frameMask = stereo ? ~511u : ~255u;
        uint32_t limit;
        if (v->loop) {
            const uint32_t loopEnd = std::min(w->loopEnd, v->end) & frameMask;
            const uint32_t loopStart = w->loopStart & frameMask;
            if (v->position >= loopEnd) {
                if (v->endCallback) {
                    v->endCallback(v, 0);
                    if (!v->playing)
                        return;
                }
                const uint32_t length = loopEnd > loopStart ? loopEnd - loopStart : 0;
                if (length == 0) {
                    // Nothing to loop over: the voice ends as a one-shot does.
                    v->playing = 0;
                    if (v->autoRelease)
                        v->wave = nullptr;
                    return;
                }
                v->position -= length;
                wrapBuffered(w);
                if (v->position >= loopEnd) // a step longer than the loop
                    v->position = loopStart + (v->position - loopStart) % length;
                continue;
            }
            limit = loopEnd;
        } else {
            if (v->position >= v->end) {
                if (v->endCallback) {
                    v->endCallback(v, 0);
                    if (!v->playing)
                        return;
                }
                v->playing = 0;
                if (v->autoRelease)
                    v->wave = nullptr;
                return;
            }
            limit = v->end;
        }
        // Frames until the position reaches the limit; every read before it
        // is inside the data.
        const uint32_t adv = static_cast<uint32_t>(w->channels) * static_cast<uint32_t>(v->step);
        uint32_t n = N - f;
        if (adv != 0) {
            const uint64_t toLimit = (static_cast<uint64_t>(limit - v->position) + adv - 1) / adv;
            if (toLimit < n)
                n = static_cast<uint32_t>(toLimit);
        }
        const float gl = v->mixedGain * v->leftGain;
        const float gr = v->mixedGain * v->rightGain;
        const uint32_t pos = v->position;
        float* __restrict L = sumLeft + f;
        float* __restrict R = sumRight + f;
        // Whole-sample steps (pitch 1 above all) read at a fixed stride,
        // which the compiler turns into straight vector code.
        if (stereo) {
            if ((adv & 511u) == 0) {
                const int16_t* __restrict p = w->data + 2 * (pos >> 9);
                const uint32_t st = 2 * (adv >> 9);
                if (st == 2) {
                    for (uint32_t k = 0; k < n; ++k) {
                        L[k] += static_cast<float>(p[2 * k]) * gl;
                        R[k] += static_cast<float>(p[2 * k + 1]) * gr;
                    }
                } else {
                    for (uint32_t k = 0; k < n; ++k) {
                        L[k] += static_cast<float>(p[k * st]) * gl;
                        R[k] += static_cast<float>(p[k * st + 1]) * gr;
                    }
                }
            } else {
                const int16_t* __restrict data = w->data;
                for (uint32_t k = 0; k < n; ++k) {
                    const uint32_t i = ((pos + k * adv) >> 9) * 2;
                    L[k] += static_cast<float>(data[i]) * gl;
                    R[k] += static_cast<float>(data[i + 1]) * gr;
                }
            }
        } else {
            if ((adv & 255u) == 0) {
                const int16_t* __restrict p = w->data + (pos >> 8);
                const uint32_t st = adv >> 8;
                if (st == 1) {
                    for (uint32_t k = 0; k < n; ++k) {
                        const float x = static_cast<float>(p[k]);
                        L[k] += x * gl;
                        R[k] += x * gr;
                    }
                } else {
                    for (uint32_t k = 0; k < n; ++k) {
                        const float x = static_cast<float>(p[k * st]);
                        L[k] += x * gl;
                        R[k] += x * gr;
                    }
                }
            } else {
                // Bent pitch: the samples are fetched one by one into a
                // block, and the block is converted and weighed in with
                // vector code.
                const int16_t* __restrict data = w->data;
                uint32_t done = 0;
#ifdef PELNORA_NEAR_GATHER
                if (hasAvx2())
                    done = mixNearAvx2(data, w->size / 2, pos, adv, n, gl, gr, L, R);
#endif
                alignas(16) int32_t block[64];
                for (uint32_t k0 = done; k0 < n; k0 += 64) {
                    const uint32_t m = std::min<uint32_t>(64, n - k0);
                    uint32_t at = pos + k0 * adv;
                    for (uint32_t k = 0; k < m; ++k, at += adv)
                        block[k] = data[at >> 8];
                    float* __restrict l = L + k0;
                    float* __restrict r = R + k0;
                    for (uint32_t k = 0; k < m; ++k) {
                        const float x = static_cast<float>(block[k]);
                        l[k] += x * gl;
                        r[k] += x * gr;
                    }
                }
            }
        }
        f += n;
        v->position = pos + n * adv;
    }
}

// Left then right of each frame, as the device takes them. The AVX2 form
// divides and converts eight frames a step with the same rounding.
#if defined(__GNUC__) && defined(__x86_64__)
__attribute__((target_clones("avx2", "default")))
#endif
void writeClipped(int16_t* __restrict out)
{
    const State& s = S();
    for (int f = 0; f < QMSound::kBufferFrames; ++f) {
        out[2 * f] = clip(s.sumLeft[f]);
        out[2 * f + 1] = clip(s.sumRight[f]);
    }
}

} // namespace

namespace QMSound {

bool init()
{
    State& s = S();
    if (s.open)
        return true;
    for (Category& c : s.categories)
        c = Category();
    for (int i = 0; i < 2; ++i) {
        s.headers[i].data = nullptr;
        s.headers[i].length = 0;
        s.headers[i].flags.store(0);
        s.headers[i].user = nullptr;
        s.prepared[i] = false;
        s.finished[i].store(nullptr);
    }
    WaveOutDevice& dev = s.chosen ? *s.chosen : systemWaveOut();
    if (dev.deviceCount() <= 0)
        return false;
    if (!dev.open(WaveFormat::pcm16(2, 22050), &waveOutCallback, nullptr))
        return false;
    for (int i = 0; i < 2; ++i) {
        s.headers[i].data = reinterpret_cast<uint8_t*>(s.samples[i]);
        s.headers[i].length = kBufferBytes;
        if (!dev.prepare(&s.headers[i])) {
            if (i == 1)
                dev.unprepare(&s.headers[0]);
            s.prepared[0] = false;
            dev.close();
            return false;
        }
        s.prepared[i] = true;
    }
    s.device = &dev;
    s.open = true;
    for (int i = 0; i < kPoolSize; ++i)
        s.plainPool.pushFront(new QMActiveWave());
    for (int i = 0; i < kPoolSize; ++i)
        s.positionalPool.pushFront(new QMActiveWave3d());
    return true;
}

void shutdown()
{
    State& s = S();
    s.shuttingDown.store(true);
    if (s.open && s.device) {
        s.device->restart();
        s.device->reset();
        for (int i = 0; i < 2; ++i)
            if (s.prepared[i]) {
                s.device->unprepare(&s.headers[i]);
                s.prepared[i] = false;
            }
        s.device->close();
    }
    clearMix();
    s.plainPool.freeAll();
    s.positionalPool.freeAll();
    s.active.freeAll();
    ++s.epoch;
    s.open = false;
    s.started = false;
    s.device = nullptr;
    s.shuttingDown.store(false);
}

bool isOpen() { return S().open; }
bool isStarted() { return S().started; }
bool isMuted() { return S().muted; }

void setMuted(bool muted)
{
    S().muted = muted;
    QMMidi::setMuted(muted);
}

void setCategoryVolume(int c, float v)
{
    if (Category* cat = category(c))
        cat->userGain = volumeCurve(v);
}

void setCategoryFadeNow(int c, float v)
{
    if (Category* cat = category(c))
        cat->fadeLevel = cat->fadeTarget = volumeCurve(v);
}

void setCategoryFadeTarget(int c, float v)
{
    if (Category* cat = category(c))
        cat->fadeTarget = volumeCurve(v);
}

float categoryVolume(int c)
{
    const Category* cat = category(c);
    return cat ? cat->effective : 0.0f;
}

float categoryFadeLevel(int c)
{
    const Category* cat = category(c);
    return cat ? cat->fadeLevel : 0.0f;
}

const float* categoryVolumeSlot(int c)
{
    Category* cat = category(c);
    return cat ? &cat->effective : nullptr;
}

void setListener(const SoundVec3& position) { S().listener = position; }

void update(float dt)
{
    State& s = S();
    for (Category& c : s.categories) {
        const float step = c.fadeSpeed * dt;
        if (c.fadeTarget > c.fadeLevel)
            c.fadeLevel = std::min(c.fadeLevel + step, c.fadeTarget);
        else if (c.fadeTarget < c.fadeLevel)
            c.fadeLevel = std::max(c.fadeLevel - step, c.fadeTarget);
        c.effective = c.fadeLevel * c.userGain;
    }

    clearMix();
    if (!s.muted) {
        for (QMActiveWave* v = s.active.head; v;) {
            QMActiveWave* next = v->next;
            if (v->playing) {
                if (!v->is3d() || place(static_cast<QMActiveWave3d*>(v))) {
                    const float cat = v->categoryVolume ? *v->categoryVolume : 0.0f;
                    v->mixedGain = cat * v->volume;
                    appendMix(v);
                }
            } else if (v->autoRelease) {
                release(v);
            }
            v = next;
        }
    }

    // Each slot is emptied before its buffer goes back to the device, so a
    // buffer that returns at once still finds a free slot.
    for (auto& slot : s.finished) {
        if (WaveHeader* h = slot.exchange(nullptr)) {
            mix(h);
            submit(h);
        }
    }
}

namespace {

// The category a new voice of `wave` plays in, or null when none may start.
Category* startableCategory(State& s, QMWave* wave, float volume, int cat)
{
    if (!s.open || !wave || volume == 0.0f || s.muted)
        return nullptr;
    return category(cat == -1 ? wave->category : cat);
}

// Puts a started voice among the active ones, playing in `chosen`.
VoiceHandle launch(State& s, QMActiveWave* v, Category* chosen, bool autoRelease, SoundEndCallback endCallback,
                   uint32_t delayFrames)
{
    v->endCallback = endCallback;
    v->playing = 1;
    v->categoryVolume = &chosen->effective;
    v->autoRelease = autoRelease ? 1 : 0;
    v->startDelayFrames = delayFrames;
    s.active.pushFront(v);
    if (!s.started)
        startBuffers();
    return VoiceHandle(v, s.epoch);
}

} // namespace

VoiceHandle play(QMWave* wave, bool loop, float volume, float pitch, int cat, bool autoRelease,
                 SoundEndCallback endCallback, uint32_t delayFrames)
{
    State& s = S();
    Category* chosen = startableCategory(s, wave, volume, cat);
    if (!chosen)
        return {};
    QMActiveWave* v = s.plainPool.popFront();
    if (!v)
        return {};
    v->start(wave, loop, volume, pitch);
    // The buffer being played was mixed at the last submit; a voice that
    // starts part-way through it waits for the rest, so that sounds started
    // between two submits keep their spacing.
    const int64_t t = GameClock::now() - s.lastSubmit;
    if (t >= 1 && t <= 124)
        delayFrames += static_cast<uint32_t>(((125 - t) * kBufferFrames) / 125);
    return launch(s, v, chosen, autoRelease, endCallback, delayFrames);
}

VoiceHandle play3d(QMWave* wave, const SoundVec3& position, float minDistance, float maxDistance, bool loop,
                   float volume, float pitch, int cat, bool autoRelease, bool cull, SoundEndCallback endCallback,
                   uint32_t delayFrames)
{
    State& s = S();
    Category* chosen = startableCategory(s, wave, volume, cat);
    if (!chosen)
        return {};
    if (cull && (position - s.listener).lengthSquared() >= maxDistance * maxDistance)
        return {};
    auto* v = static_cast<QMActiveWave3d*>(s.positionalPool.popFront());
    if (!v)
        return {};
    v->start(wave, loop, position, minDistance, maxDistance, volume, pitch);
    return launch(s, v, chosen, autoRelease, endCallback, delayFrames);
}

VoiceHandle playEffect(QMWave* wave, bool loop, float volume, float pitch)
{
    return play(wave, loop, volume, pitch, kSoundSfx, true, nullptr, 0);
}

VoiceHandle playAmbient(QMWave* wave, bool loop, float volume, float pitch)
{
    return play(wave, loop, volume, pitch, kSoundAmbient, true, nullptr, 0);
}

VoiceHandle stop(const VoiceHandle& voice)
{
    if (QMActiveWave* v = voice.get()) {
        v->playing = 0;
        v->autoRelease = 1;
    }
    return voice;
}

bool setPitch(const VoiceHandle& voice, float pitch)
{
    QMActiveWave* v = voice.get();
    if (!v)
        return false;
    v->setPitch(pitch);
    return true;
}

void waveOutCallback(WaveHeader* header, void*)
{
    State& s = S();
    if (s.shuttingDown.load())
        return;
    WaveHeader* empty = nullptr;
    if (!s.finished[0].compare_exchange_strong(empty, header))
        s.finished[1].store(header);
}

void submit(WaveHeader* header)
{
    State& s = S();
    if (s.device)
        s.device->write(header);
    s.lastSubmit = GameClock::now();
}

void mix(WaveHeader* header)
{
    State& s = S();
    header->flags.fetch_and(~kWaveHeaderDone);
    std::fill(std::begin(s.sumLeft), std::end(s.sumLeft), 0.0f);
    std::fill(std::begin(s.sumRight), std::end(s.sumRight), 0.0f);

    int n = 0;
    for (QMActiveWave* v = s.mixHead; v; v = v->mixNext) {
        if (v->is3d() && !static_cast<QMActiveWave3d*>(v)->audible) {
            // Out of earshot: keeps time without being heard.
            if (!v->wave)
                continue;
            const uint32_t adv = static_cast<uint32_t>(v->wave->channels) * static_cast<uint32_t>(v->step) *
                                 static_cast<uint32_t>(kBufferFrames);
            v->position += adv;
            if (v->position >= v->end) {
                if (v->loop) {
                    v->position = 0;
                    wrapBuffered(v->wave);
                } else {
                    v->playing = 0;
                }
            }
            continue;
        }
        if (n < kMaxMixed)
            s.table[n++] = v;
    }
    for (int i = 0; i < n; ++i)
        mixVoice(s.table[i]);

    writeClipped(reinterpret_cast<int16_t*>(header->data));
}

uint32_t voiceEpoch() { return S().epoch; }

void useDevice(WaveOutDevice* device) { S().chosen = device; }

int freePlainVoices() { return S().plainPool.count; }
int freePositionalVoices() { return S().positionalPool.count; }
int activeVoices() { return S().active.count; }
int mixedVoices() { return S().mixCount; }
const QMActiveWave* mixedVoice(int i)
{
    QMActiveWave* v = S().mixHead;
    for (; v && i > 0; --i)
        v = v->mixNext;
    return i == 0 ? v : nullptr;
}
WaveHeader* outputHeader(int i) { return i >= 0 && i < 2 ? &S().headers[i] : nullptr; }
WaveHeader* finishedSlot(int i) { return i >= 0 && i < 2 ? S().finished[i].load() : nullptr; }

} // namespace QMSound
