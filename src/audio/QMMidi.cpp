/*
 * Queues a song's buffers on a stream device and counts them until the device hands them back.
 * play raises the count for each buffer, midiCallback lowers it, and update takes a count of zero
 * with a song still set as the song's end, then plays it again or lets it go. All of this works on
 * one shared State, of which the callback touches the atomic count alone. open must succeed before
 * play will start anything, and update must keep being called for tempo, fades, channel volumes
 * and looping to move on.
 */
#include "audio/QMMidi.h"
#include "audio/AudioState.h"

#include <atomic>
#include <vector>

#include "audio/VolumeCurve.h"
#include "platform/Clock.h"
#include "platform/audio/MidiOut.h"

namespace {

// A device that keeps its buffers past this gives them up for lost rather
// than hanging the main thread (stop runs on mute and at exit).
constexpr int kStopWaitSteps = 100; // x 5 ms
constexpr uint32_t kTempoGlide = 1000;

struct State {
    MidiOutDevice* device = nullptr;
    MidiOutDevice* chosen = nullptr;
    bool open = false;
    bool muted = false;
    bool loop = false;
    const QMMidiSong* song = nullptr;
    // The device is given the addresses of these elements, so the vector must not be resized while
    // buffers are queued.
    std::vector<MidiHeader> headers;
    bool haveHeaders = false;
    std::atomic<int> outstanding{0};
    uint32_t updates = 0;
    uint32_t tempo = 500000;
    uint32_t targetTempo = 500000;
    float volume = 1.0f;
    float fadeLevel = 1.0f;
    float fadeTarget = 1.0f;
    float fadeSpeed = 1.0f;
};

// Built on the first call, so it can be used before this file's own statics would have been set
// up.
State& S()
{
    static State state;
    return state;
}

// Waits for every queued buffer to come back; on time-out they count as lost.
bool waitForBuffers()
{
    State& s = S();
    for (int i = 0; i < kStopWaitSteps && s.outstanding.load() > 0; ++i)
        sleepMilliseconds(5);
    if (s.outstanding.load() > 0) {
        s.outstanding.store(0);
        return false;
    }
    return true;
}

// Goes on past a refusal, so one stubborn header does not keep the others prepared.
bool unprepareAll()
{
    State& s = S();
    bool ok = true;
    for (MidiHeader& h : s.headers)
        if (h.flags & kMidiHeaderPrepared)
            if (!s.device->unprepare(&h))
                ok = false;
    return ok;
}

} // namespace

namespace QMMidi {

bool open()
{
    State& s = S();
    if (s.haveHeaders || s.open)
        return s.open;
    MidiOutDevice& dev = s.chosen ? *s.chosen : systemMidiOut();
    // With no device, or one that refuses, the player stays closed: play then answers false and
    // update returns at once.
    if (dev.deviceCount() > 0 && dev.open(&midiCallback, nullptr)) {
        s.device = &dev;
        s.open = true;
    }
    return s.open;
}

void close()
{
    State& s = S();
    try {
        // stop needs the device still open, and the headers may be freed only after it has waited
        // for them.
        stop();
        if (s.open && s.device)
            s.device->close();
    } catch (...) {
        // The state is cleared whatever the device did.
    }
    s.headers.clear();
    s.headers.shrink_to_fit();
    s.haveHeaders = false;
    s.device = nullptr;
    s.open = false;
    s.song = nullptr;
    s.outstanding.store(0);
}

bool isOpen() { return S().open; }

bool stop()
{
    State& s = S();
    if (!s.song)
        return true;
    if (!s.open || !s.device) {
        s.song = nullptr;
        return true;
    }
    // A refused stop leaves the song and its headers as they are, so a later call can try again.
    if (!s.device->stop())
        return false;
    const bool returned = waitForBuffers();
    const bool released = unprepareAll();
    // Buffers the device never gave back are lost with the song; a refused
    // unprepare of returned buffers keeps the song for another try.
    if (returned && !released)
        return false;
    s.song = nullptr;
    return returned && released;
}

bool play(const QMMidiSong* song, bool loop)
{
    State& s = S();
    if (!s.open || s.muted || !song || s.volume == 0.0f || s.fadeTarget == 0.0f)
        return false;
    stop();
    s.song = song;
    const size_t count = song->bufferCount > 0 ? static_cast<size_t>(song->bufferCount) : 0;
    s.headers.assign(count, MidiHeader());
    s.haveHeaders = true;
    s.loop = loop;
    s.tempo = s.targetTempo = song->tempo;
    s.device->setTimeDivision(song->timeDivision);

    // Only what really went to the device is awaited later.
    int toQueue = song->buffersToQueue < song->bufferCount ? song->buffersToQueue : song->bufferCount;
    if (!song->buffers)
        toQueue = 0;
    bool ok = true;
    for (int i = 0; i < toQueue && ok; ++i) {
        MidiHeader& h = s.headers[static_cast<size_t>(i)];
        h.data = song->buffers[i].data;
        h.length = song->buffers[i].length;
        h.bytesRecorded = song->buffers[i].length;
        h.flags = 0;
        if (!s.device->prepare(&h)) {
            ok = false;
            break;
        }
        // Counted before the hand-over, because the buffer may come back before streamOut returns;
        // midiCallback would find zero then, and a count added afterwards would never drop.
        s.outstanding.fetch_add(1);
        if (!s.device->streamOut(&h)) {
            s.outstanding.fetch_sub(1);
            ok = false;
        }
    }
    if (ok) {
        s.device->setTempo(s.tempo);
        ok = s.device->restart();
    }
    if (!ok) {
        // The stream must give its buffers back before they are released.
        s.device->stop();
        waitForBuffers();
        unprepareAll();
        return false;
    }
    return true;
}

bool pause()
{
    State& s = S();
    return s.open && s.device && s.device->pause();
}

bool resume()
{
    State& s = S();
    return s.open && s.device && s.device->restart();
}

bool isPlaying() { return S().outstanding.load() > 0; }
const QMMidiSong* currentSong() { return S().song; }

void setVolume(float v) { S().volume = volumeCurve(v); }

void setFadeNow(float v)
{
    State& s = S();
    // Level and target move together, which leaves update nothing to glide; a value of 0 also
    // makes play refuse.
    s.fadeLevel = s.fadeTarget = volumeCurve(v);
}

void setFadeTarget(float v) { S().fadeTarget = volumeCurve(v); }
float volume() { return S().volume; }
float fadeLevel() { return S().fadeLevel; }

void setMuted(bool muted)
{
    State& s = S();
    if (muted && !s.muted) {
        // stop forgets the song, so it is put back for the unmute to restart. An unlooped song is
        // still dropped by the next update.
        if (const QMMidiSong* kept = s.song) {
            stop();
            s.song = kept;
        }
        s.muted = true;
    } else if (!muted && s.muted) {
        // Cleared before play, which refuses while muted.
        s.muted = false;
        if (const QMMidiSong* kept = s.song)
            play(kept, s.loop);
    }
    s.muted = muted;
}

void applyChannelVolumes(float level)
{
    State& s = S();
    if (!s.open || !s.device)
        return;
    for (int ch = 0; ch < 16; ++ch) {
        // For example, setVolume(0.5) stores 0.75, so at level 1 and factor 1 the channel gets
        // 95.25, sent as 95; a factor of 1.5 gives 142.875, held at 127.
        float v = s.volume * 127.0f * level;
        if (s.song)
            v *= s.song->channelFactors[ch];
        // A data byte holds 0..127; a factor above 1 must not wrap it.
        int value = v > 0.0f ? static_cast<int>(v < 127.0f ? v : 127.0f) : 0;
        s.device->shortMessage(static_cast<uint8_t>(0xB0 + ch), 7, static_cast<uint8_t>(value));
    }
}

void update(float dt)
{
    State& s = S();
    if (!s.open)
        return;
    // The comparison picks the direction first, so the unsigned difference cannot wrap. The last
    // step lands on the target: 500000 toward 502500 goes 501000, 502000, 502500.
    if (s.tempo < s.targetTempo)
        s.tempo = s.targetTempo - s.tempo > kTempoGlide ? s.tempo + kTempoGlide : s.targetTempo;
    else if (s.tempo > s.targetTempo)
        s.tempo = s.tempo - s.targetTempo > kTempoGlide ? s.tempo - kTempoGlide : s.targetTempo;

    // With speed 1 and dt 0.25, a fade from 1 to 0 takes four updates.
    const float step = dt * s.fadeSpeed;
    if (s.fadeLevel < s.fadeTarget)
        s.fadeLevel = s.fadeLevel + step < s.fadeTarget ? s.fadeLevel + step : s.fadeTarget;
    else if (s.fadeLevel > s.fadeTarget)
        s.fadeLevel = s.fadeLevel - step > s.fadeTarget ? s.fadeLevel - step : s.fadeTarget;

    if (isPlaying()) {
        s.device->setTempo(s.tempo);
        ++s.updates;
        // A song that can no longer be heard is ended, but one at level 0 with a higher target is
        // kept, since it is about to fade in.
        if (s.volume != 0.0f && (s.fadeLevel != 0.0f || s.fadeTarget != 0.0f)) {
            if (s.updates % 8 == 0)
                applyChannelVolumes(s.fadeLevel);
        } else {
            stop();
        }
    } else if (s.song) {
        if (s.loop) {
            if (!s.muted) {
                // play resets both tempos to the song's own, so the repeat starts there and glides
                // back to the tempo reached before.
                const uint32_t before = s.tempo;
                play(s.song, true);
                s.targetTempo = before;
            }
        } else {
            stop();
        }
    }
}

void setTargetTempo(uint32_t microsecondsPerQuarter) { S().targetTempo = microsecondsPerQuarter; }
uint32_t tempo() { return S().tempo; }
uint32_t targetTempo() { return S().targetTempo; }

void midiCallback(MidiHeader*, void*)
{
    State& s = S();
    // A failed exchange reloads n, so the loop tries again with the current count.
    int n = s.outstanding.load();
    // A buffer given up for lost by stop may still come back: never below 0.
    while (n > 0 && !s.outstanding.compare_exchange_weak(n, n - 1)) {
    }
}

int outstanding() { return S().outstanding.load(); }
uint32_t updateCount() { return S().updates; }

// Read only by open, so a device already open stays in use until close.
void useDevice(MidiOutDevice* device) { S().chosen = device; }

} // namespace QMMidi
