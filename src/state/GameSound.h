#pragma once
// Sound effects and ambient sounds that respect mute and focus, the two-channel
// music player with its crossfade, and the looping clock tick. Main thread only.
#include "audio/QMActiveWave.h"

class QMWave;
class QMOggStream;

// Plays only while the output is not muted, the application is active and
// pitch > 0. The click sample sets gameClickTimer first, whatever follows.
void playSfx(QMWave* sample, bool loop, float volume, float pitch);
// playSfx of the loaded sample registered under its pack name
// (GameAssets::sample, "sfx\\click.wav"), once.
void playSample(const char* name, float volume, float pitch = 1.0f);
VoiceHandle playAmbient(QMWave* sample, bool loop, float volume, float pitch);

// What the music player and the clock tick ask of the sound output. The game
// uses the mixer; tests drive a fake.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    virtual VoiceHandle play(QMWave* wave, bool loop, float volume, float pitch, int category, bool autoRelease) = 0;
    virtual void stop(const VoiceHandle& voice) = 0;
    virtual void setPitch(const VoiceHandle& voice, float pitch) = 0;
    virtual void fill(QMOggStream* stream, float dt) = 0;
    virtual void reopen(QMOggStream* stream) = 0;
};

// The program's mixer (QMSound) and the streams' own decoding.
SoundOutput& mixerOutput();

struct MusicChannel {
    QMOggStream* stream = nullptr;
    VoiceHandle voice;
    bool loop = false;
    float level = 0.0f;
};

// Two channels: the current track and the one fading out. A crossfade lasts
// two seconds: the old track falls to silence at 0.5 per second while a new
// one fading in is silent for a second, then rises to full.
class MusicPlayer {
public:
    explicit MusicPlayer(SoundOutput& output) : out_(output) {}

    // Asking for the stream that is already current keeps it playing as it
    // is: one stream cannot feed both channels.
    void play(QMOggStream* stream, bool loop, bool fadeIn, bool crossfade, bool waitForOld);
    void queueCrossfade();
    void stop();
    // Once per step while the application is active.
    void update(float dt);

    // Back to no track, without touching the output (its voices are gone
    // with it at shut-down).
    void forget();

    const MusicChannel& current() const { return current_; }
    const MusicChannel& fading() const { return fading_; }
    bool waitingForFading() const { return waitForFading_; }

private:
    SoundOutput& out_;
    MusicChannel current_;
    MusicChannel fading_;
    bool waitForFading_ = false;
};

// The program's music player, on the mixer.
MusicPlayer& gameMusic();
void playMusic(QMOggStream* stream, bool loop, bool fadeIn, bool crossfade, bool waitForOld);
void stopMusic();
void updateMusic(float dt);

// The looping tick of a running clock: urgency 1 is calm and 0 urgent (the
// pitch rises from 1 to 1.5); 0 lets a sounding clock fade out, a negative
// value stops it at once.
class ClockTick {
public:
    explicit ClockTick(SoundOutput& output) : out_(output) {}

    void set(float urgency);
    // Once per step; levelOver (the level is won or lost) holds the volume at
    // the step's own length.
    void update(float dt, bool levelOver);

    // Back to silent, without touching the output.
    void forget();

    bool sounding() const { return static_cast<bool>(voice_); }
    float level() const { return level_; }
    float urgency() const { return urgency_; }

private:
    SoundOutput& out_;
    VoiceHandle voice_;
    float level_ = 0.0f;
    float urgency_ = 0.0f;
};

ClockTick& gameClockTick();
void setClockTick(float urgency);
void updateClockTick(float dt, bool levelOver);
