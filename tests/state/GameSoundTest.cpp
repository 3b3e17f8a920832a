#include "state/GameSound.h"

#include <deque>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "audio/QMOggStream.h"
#include "audio/QMSound.h"
#include "engine/WinShell.h"
#include "state/GameState.h"

namespace {

// A sound output that keeps its voices itself and records what it is asked.
class FakeOutput : public SoundOutput {
public:
    struct Play {
        QMWave* wave;
        bool loop;
        float volume;
        float pitch;
        int category;
        bool autoRelease;
    };

    VoiceHandle play(QMWave* wave, bool loop, float volume, float pitch, int category, bool autoRelease) override
    {
        plays.push_back({wave, loop, volume, pitch, category, autoRelease});
        if (refuse)
            return VoiceHandle();
        voices.push_back(std::make_unique<QMActiveWave>());
        QMActiveWave* v = voices.back().get();
        v->playing = 1;
        v->wave = wave;
        v->volume = volume * (wave ? wave->volume : 1.0f);
        return VoiceHandle(v, QMSound::voiceEpoch());
    }
    void stop(const VoiceHandle& voice) override
    {
        if (QMActiveWave* v = voice.get()) {
            stopped.push_back(v->wave);
            v->playing = 0;
            ++v->generation;
        }
    }
    void setPitch(const VoiceHandle& voice, float pitch) override
    {
        if (voice.get())
            lastPitch = pitch;
    }
    void fill(QMOggStream* stream, float) override { fills.push_back(stream); }
    void reopen(QMOggStream* stream) override { reopens.push_back(stream); }

    int fillsOf(QMOggStream* s) const
    {
        int n = 0;
        for (QMOggStream* f : fills)
            n += f == s;
        return n;
    }

    bool refuse = false;
    float lastPitch = 0;
    std::vector<Play> plays;
    std::vector<QMWave*> stopped;
    std::vector<QMOggStream*> fills;
    std::vector<QMOggStream*> reopens;
    std::vector<std::unique_ptr<QMActiveWave>> voices;
};

float volumeOf(const MusicChannel& c)
{
    QMActiveWave* v = c.voice.get();
    return v ? v->volume : -1.0f;
}

class Music : public ::testing::Test {
protected:
    Music()
    {
        a.wave.volume = 0.8f;
        b.wave.volume = 0.5f;
        c.wave.volume = 1.0f;
    }
    void steps(int n, float dt = 0.1f)
    {
        for (int i = 0; i < n; ++i)
            music.update(dt);
    }

    FakeOutput out;
    MusicPlayer music{out};
    QMOggStream a{true}, b{true}, c{true};
};

} // namespace

// A new track fading in is silent for its first second and reaches the track
// volume during the second.
TEST_F(Music, FadeInIsSilentForASecondThenRises)
{
    music.play(&a, true, true, true, false);
    ASSERT_EQ(out.reopens.size(), 1u);
    EXPECT_FALSE(music.current().voice); // started by the next step
    steps(1);
    ASSERT_EQ(out.plays.size(), 1u);
    EXPECT_EQ(out.plays[0].wave, &a.wave);
    EXPECT_EQ(out.plays[0].category, kSoundStream);
    EXPECT_TRUE(out.plays[0].loop);
    steps(8); // 0.9 s
    EXPECT_EQ(volumeOf(music.current()), 0.0f);
    steps(6); // 1.5 s: level 0.75
    EXPECT_NEAR(volumeOf(music.current()), 0.5f * 0.8f, 1e-3);
    steps(6);
    EXPECT_FLOAT_EQ(volumeOf(music.current()), 0.8f);
    EXPECT_EQ(music.current().level, 1.0f);
    EXPECT_EQ(out.fillsOf(&a), 21);
}

TEST_F(Music, WithoutFadeInStartsAtFullAndWithoutCrossfadeCutsTheOld)
{
    music.play(&a, true, false, false, false);
    steps(1);
    EXPECT_FLOAT_EQ(volumeOf(music.current()), 0.8f);
    music.play(&b, true, false, false, false);
    EXPECT_EQ(out.stopped, std::vector<QMWave*>{&a.wave});
    EXPECT_EQ(music.fading().stream, nullptr);
    steps(1);
    EXPECT_FLOAT_EQ(volumeOf(music.current()), 0.5f);
}

// The old track falls to silence over two seconds while the new one fades in.
TEST_F(Music, CrossfadeMovesTheTrackToTheFadingChannel)
{
    music.play(&a, true, true, true, false);
    steps(30);
    music.play(&b, true, true, true, false);
    EXPECT_EQ(music.fading().stream, &a);
    EXPECT_EQ(music.current().stream, &b);
    steps(10); // 1 s: the old at half its level
    EXPECT_NEAR(volumeOf(music.fading()), 0.5f * 0.8f, 1e-3);
    EXPECT_NEAR(volumeOf(music.current()), 0.0f, 1e-4);
    EXPECT_EQ(out.fillsOf(&b), 10);
    steps(11);
    EXPECT_EQ(music.fading().stream, nullptr);
    EXPECT_EQ(out.stopped, std::vector<QMWave*>{&a.wave});
    EXPECT_GT(volumeOf(music.current()), 0.0f);
}

// With waitForOld the new track does not start while the old one still plays.
TEST_F(Music, WaitForOldHoldsTheNewTrack)
{
    music.play(&a, true, true, true, false);
    steps(30);
    music.play(&b, true, true, true, true);
    EXPECT_TRUE(music.waitingForFading());
    steps(19); // the old one at 0.05
    EXPECT_FALSE(music.current().voice);
    EXPECT_EQ(out.fillsOf(&b), 0);
    // The step in which the old one ends starts the new one.
    for (int i = 0; i < 3 && music.fading().stream; ++i) {
        EXPECT_FALSE(music.current().voice);
        steps(1);
    }
    EXPECT_EQ(music.fading().stream, nullptr);
    EXPECT_TRUE(music.current().voice);
    EXPECT_EQ(out.plays.back().wave, &b.wave);
}

// A crossfade started while another still fades stops the older track at once.
TEST_F(Music, SecondCrossfadeStopsTheOlderFadingTrack)
{
    music.play(&a, true, true, true, false);
    steps(30);
    music.play(&b, true, true, true, false);
    steps(5);
    music.play(&c, true, true, true, false);
    EXPECT_EQ(out.stopped, std::vector<QMWave*>{&a.wave});
    EXPECT_EQ(music.fading().stream, &b);
    EXPECT_EQ(music.current().stream, &c);
    steps(1);
    EXPECT_EQ(out.fillsOf(&a), 30 + 5);
}

// Asking for the track that already plays keeps it: one stream never feeds
// both channels, and the track does not restart.
TEST_F(Music, TheSameStreamKeepsPlaying)
{
    music.play(&a, true, true, true, false);
    steps(30);
    const VoiceHandle voice = music.current().voice;
    music.play(&a, true, true, true, false);
    EXPECT_EQ(music.fading().stream, nullptr);
    EXPECT_EQ(music.current().stream, &a);
    EXPECT_EQ(music.current().voice.get(), voice.get());
    EXPECT_EQ(out.reopens.size(), 1u);
    steps(1);
    EXPECT_EQ(out.fillsOf(&a), 31);
    EXPECT_FLOAT_EQ(volumeOf(music.current()), 0.8f);
}

TEST_F(Music, EndedTracksEmptyTheirChannelAndRefusedVoicesWait)
{
    out.refuse = true;
    music.play(&a, false, false, false, false);
    steps(3);
    EXPECT_EQ(out.plays.size(), 3u); // tried again every step
    EXPECT_EQ(music.current().stream, &a);
    EXPECT_TRUE(out.fills.empty());
    out.refuse = false;
    steps(1);
    ASSERT_TRUE(music.current().voice);
    music.current().voice.get()->playing = 0; // the track reached its end
    steps(1);
    EXPECT_EQ(music.current().stream, nullptr);
    music.play(&b, true, true, false, false);
    music.stop();
    EXPECT_EQ(music.current().stream, &b); // no voice yet: left as it is
    steps(1);
    music.stop();
    EXPECT_EQ(music.current().stream, nullptr);
}

namespace {

class Tick : public ::testing::Test {
protected:
    void SetUp() override { GameAssets::setSample(GameAssets::kClockTickSample, &wave); }
    void TearDown() override { GameAssets::clear(); }

    QMWave wave;
    FakeOutput out;
    ClockTick tick{out};
};

} // namespace

TEST_F(Tick, UrgencySetsThePitchAndTheVolumeRisesInASecond)
{
    tick.set(0.2f);
    ASSERT_EQ(out.plays.size(), 1u);
    EXPECT_EQ(out.plays[0].wave, &wave);
    EXPECT_TRUE(out.plays[0].loop);
    EXPECT_FALSE(out.plays[0].autoRelease);
    EXPECT_FLOAT_EQ(out.plays[0].volume, 0.01f);
    tick.update(0.016f, false);
    EXPECT_FLOAT_EQ(out.lastPitch, 1.4f);
    EXPECT_NEAR(tick.level(), 0.026f, 1e-6);
    for (int i = 0; i < 62; ++i)
        tick.update(0.016f, false);
    EXPECT_EQ(tick.level(), 1.0f);
    tick.set(1.0f);
    tick.update(0.016f, false);
    EXPECT_FLOAT_EQ(out.lastPitch, 1.0f);
    EXPECT_EQ(out.plays.size(), 1u); // a sounding clock only changes its urgency
}

TEST_F(Tick, FadesOutAtZeroAndStopsAtOnceWhenNegative)
{
    tick.set(0.5f);
    for (int i = 0; i < 10; ++i)
        tick.update(0.05f, false); // level 0.51
    tick.set(0.0f);
    tick.update(0.25f, false);
    EXPECT_TRUE(tick.sounding());
    tick.update(0.25f, false);
    tick.update(0.25f, false);
    EXPECT_FALSE(tick.sounding());
    EXPECT_EQ(out.stopped.size(), 1u);

    tick.set(0.5f);
    tick.set(-1.0f);
    EXPECT_FALSE(tick.sounding());
    EXPECT_EQ(tick.urgency(), 0.0f);
    EXPECT_EQ(out.stopped.size(), 2u);
}

// While the level is won or lost the volume restarts from 0 on every step.
TEST_F(Tick, LevelOverHoldsTheVolumeAtOneStep)
{
    tick.set(0.5f);
    for (int i = 0; i < 3; ++i) {
        tick.update(0.016f, true);
        EXPECT_FLOAT_EQ(tick.level(), 0.016f);
    }
    tick.set(0.0f);
    tick.update(0.016f, true);
    EXPECT_FALSE(tick.sounding());

    out.refuse = true;
    tick.set(0.5f);
    EXPECT_FALSE(tick.sounding());
    tick.update(0.016f, false); // nothing until a later set succeeds
    EXPECT_EQ(out.plays.size(), 2u);
}

namespace {

class Effects : public ::testing::Test {
protected:
    void TearDown() override
    {
        GameAssets::clear();
        gameClickTimer = 0;
        QMSound::setMuted(false);
        WinShell::resetState();
    }
};

} // namespace

// The click sample marks the click timer even where nothing can play.
TEST_F(Effects, TheClickSampleSetsTheClickTimer)
{
    QMWave click, other;
    GameAssets::setSample("SFX\\Click.wav", &click); // names ignore case
    playSfx(&other, false, 1, 1);
    EXPECT_EQ(gameClickTimer, 0);
    playSfx(&click, false, 1, 0); // no pitch: nothing plays, the timer is set all the same
    EXPECT_EQ(gameClickTimer, 250);
    gameClickTimer = 0;
    WinShell::state().active = false;
    EXPECT_FALSE(playAmbient(&click, false, 1, 1));
    EXPECT_EQ(gameClickTimer, 250);
}
