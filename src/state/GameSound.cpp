/*
 * Gates sound effects and ambient sounds on mute, focus and pitch, and runs the music channels and
 * the clock tick. A music request records the track; the update made each step then starts its
 * voice, feeds the stream and moves the volume. The music and the tick reach the mixer through one
 * output interface. A voice handle may no longer lead to a voice, so it is looked up again before
 * its volume or playing state is used.
 */
#include "state/GameSound.h"

#include "audio/QMOggStream.h"
#include "audio/QMSound.h"
#include "engine/WinShell.h"
#include "state/GameState.h"

namespace {

constexpr int kClickTimerMs = 250;

void noteClick(QMWave* sample)
{
    // The null check matters: while no click sample is registered the lookup gives null, and a
    // null sample would otherwise pass for a click.
    if (sample && sample == GameAssets::sample(GameAssets::kClickSample))
        gameClickTimer = kClickTimerMs;
}

bool mayPlay(float pitch) { return !QMSound::isMuted() && WinShell::isActive() && pitch > 0.0f; }

bool isPlaying(const VoiceHandle& voice)
{
    QMActiveWave* v = voice.get();
    return v && v->playing;
}

void setVolume(const VoiceHandle& voice, float volume)
{
    if (QMActiveWave* v = voice.get())
        v->volume = volume;
}

class Mixer final : public SoundOutput {
public:
    VoiceHandle play(QMWave* wave, bool loop, float volume, float pitch, int category, bool autoRelease) override
    {
        return QMSound::play(wave, loop, volume, pitch, category, autoRelease);
    }
    void stop(const VoiceHandle& voice) override { QMSound::stop(voice); }
    void setPitch(const VoiceHandle& voice, float pitch) override { QMSound::setPitch(voice, pitch); }
    void fill(QMOggStream* stream, float dt) override { stream->fill(dt); }
    void reopen(QMOggStream* stream) override { stream->reopen(); }
};

} // namespace

void playSfx(QMWave* sample, bool loop, float volume, float pitch)
{
    noteClick(sample);
    if (mayPlay(pitch))
        QMSound::playEffect(sample, loop, volume, pitch);
}

void playSample(const char* name, float volume, float pitch)
{
    playSfx(GameAssets::sample(name), false, volume, pitch);
}

VoiceHandle playAmbient(QMWave* sample, bool loop, float volume, float pitch)
{
    noteClick(sample);
    if (!mayPlay(pitch))
        return VoiceHandle();
    return QMSound::playAmbient(sample, loop, volume, pitch);
}

SoundOutput& mixerOutput()
{
    static Mixer mixer;
    return mixer;
}

void MusicPlayer::forget()
{
    current_ = MusicChannel{};
    fading_ = MusicChannel{};
    waitForFading_ = false;
}

// Makes stream the current track; update gives it a voice later. A null stream with crossfade
// fades the old track out to nothing.
void MusicPlayer::play(QMOggStream* stream, bool loop, bool fadeIn, bool crossfade, bool waitForOld)
{
    // The same track again (the front screen and the volcano share one)
    // goes on playing; a crossfade would feed one stream to both channels.
    if (stream && stream == current_.stream)
        return;
    waitForFading_ = false;
    if (crossfade) {
        queueCrossfade();
        // Waits only if something is fading: with an empty fading channel, update would never
        // clear the flag and the new track would not start.
        if (fading_.stream)
            waitForFading_ = waitForOld;
    } else if (current_.stream) {
        if (current_.voice)
            out_.stop(current_.voice);
        current_.voice = VoiceHandle();
    }
    // A level just above 0 starts the fade-in; 1 skips it.
    current_.level = fadeIn ? 0.00001f : 1.0f;
    current_.stream = stream;
    current_.loop = loop;
    if (stream)
        out_.reopen(stream);
}

void MusicPlayer::queueCrossfade()
{
    if (!current_.stream)
        return;
    // There is only one fading channel, so an older track still fading is cut short.
    if (fading_.voice)
        out_.stop(fading_.voice);
    fading_ = current_;
    current_ = MusicChannel{};
}

void MusicPlayer::stop()
{
    if (!current_.voice)
        return;
    out_.stop(current_.voice);
    current_ = MusicChannel{};
}

void MusicPlayer::update(float dt)
{
    // The old track goes first, so that a waiting one can start in the same update that ends it.
    if (fading_.stream) {
        if (!fading_.voice)
            fading_.voice = out_.play(&fading_.stream->wave, fading_.loop, fading_.level, 1.0f, kSoundStream, true);
        if (fading_.voice) {
            out_.fill(fading_.stream, dt);
            fading_.level -= 0.5f * dt;
            if (fading_.level < 0.0f || !isPlaying(fading_.voice)) {
                out_.stop(fading_.voice);
                fading_ = MusicChannel{};
                waitForFading_ = false;
            } else {
                setVolume(fading_.voice, fading_.level * fading_.stream->wave.volume);
            }
        }
    }
    if (!current_.stream)
        return;
    if (!current_.voice) {
        if (waitForFading_)
            return;
        current_.voice = out_.play(&current_.stream->wave, current_.loop, current_.level, 1.0f, kSoundStream, true);
        // No voice was given; the next update tries again.
        if (!current_.voice)
            return;
    }
    out_.fill(current_.stream, dt);
    current_.level += 0.5f * dt;
    const float trackVolume = current_.stream->wave.volume;
    float gain;
    if (current_.level > 1.0f) {
        current_.level = 1.0f;
        gain = trackVolume;
    } else if (current_.level < 0.5f) {
        gain = 0.0f;
    } else {
        // The level gains 0.5 per second: after 1.5 seconds it is 0.75, and the gain is half the
        // track's volume.
        gain = (current_.level - 0.5f) * 2.0f * trackVolume;
    }
    setVolume(current_.voice, gain);
    // A track that has run out frees its channel, so asking for the same stream again restarts it
    // instead of being ignored by play.
    if (!isPlaying(current_.voice)) {
        out_.stop(current_.voice);
        current_ = MusicChannel{};
    }
}

MusicPlayer& gameMusic()
{
    static MusicPlayer player(mixerOutput());
    return player;
}

void playMusic(QMOggStream* stream, bool loop, bool fadeIn, bool crossfade, bool waitForOld)
{
    gameMusic().play(stream, loop, fadeIn, crossfade, waitForOld);
}

void stopMusic() { gameMusic().stop(); }
void updateMusic(float dt) { gameMusic().update(dt); }

void ClockTick::set(float v)
{
    if (v < 0.0f) {
        if (voice_)
            out_.stop(voice_);
        urgency_ = 0.0f;
        level_ = 0.0f;
        voice_ = VoiceHandle();
        return;
    }
    // Only a silent clock starts a voice; later calls just change the urgency, so the loop is not
    // restarted.
    if (!voice_) {
        level_ = 0.01f;
        voice_ = out_.play(GameAssets::sample(GameAssets::kClockTickSample), true, 0.01f, 1.0f, -1, false);
    }
    urgency_ = v;
}

void ClockTick::update(float dt, bool levelOver)
{
    // With urgency above 0 the level becomes dt below; with urgency 0 it drops below zero and the
    // tick ends in this step.
    if (levelOver)
        level_ = 0.0f;
    if (!voice_)
        return;
    if (urgency_ > 0.0f) {
        level_ += dt;
        if (level_ > 1.0f)
            level_ = 1.0f;
    } else {
        level_ -= dt;
        if (level_ <= 0.0f)
            set(-1.0f);
    }
    // Checked again because set(-1.0f) above empties the handle.
    if (voice_) {
        setVolume(voice_, level_);
        // Urgency 0.5 gives a pitch of 1.25.
        out_.setPitch(voice_, 1.0f + (1.0f - urgency_) / 2.0f);
    }
}

void ClockTick::forget()
{
    voice_ = VoiceHandle();
    level_ = 0.0f;
    urgency_ = 0.0f;
}

ClockTick& gameClockTick()
{
    static ClockTick tick(mixerOutput());
    return tick;
}

void setClockTick(float urgency) { gameClockTick().set(urgency); }
void updateClockTick(float dt, bool levelOver) { gameClockTick().update(dt, levelOver); }
