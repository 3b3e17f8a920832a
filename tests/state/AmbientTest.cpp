#include "state/Ambient.h"

#include <deque>
#include <vector>

#include <gtest/gtest.h>

#include "audio/QMWave.h"
#include "engine/Settings.h"

namespace {

struct Played {
    QMWave* sample;
    float volume;
    float pitch;
    float at;
};

std::vector<Played> g_played;
std::deque<float> g_script; // the generator's next values in [0, 1); 0 once used up
float g_clock = 0;

VoiceHandle recordPlay(QMWave* sample, bool, float volume, float pitch)
{
    g_played.push_back({sample, volume, pitch, g_clock});
    return VoiceHandle();
}

float scripted()
{
    if (g_script.empty())
        return 0.0f;
    float v = g_script.front();
    g_script.pop_front();
    return v;
}

// One second of mono sound as the emitters measure it.
struct SecondLong : QMWave {
    SecondLong() { size = 44000; }
};

class Ambient : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_played.clear();
        g_script.clear();
        g_clock = 0;
        ambientSeams = {&recordPlay, &scripted};
        savedVolume = Settings::ambVolume;
        Settings::ambVolume = 255;
    }
    void TearDown() override
    {
        stopAmbientEmitters();
        ambientSeams = {};
        Settings::ambVolume = savedVolume;
    }
    void run(float seconds, float dt = 0.001f)
    {
        const int n = static_cast<int>(seconds / dt + 0.5f);
        for (int i = 0; i < n; ++i) {
            g_clock += dt;
            updateAmbientEmitters(dt);
        }
    }
    std::vector<float> gaps() const
    {
        std::vector<float> out;
        for (size_t i = 1; i < g_played.size(); ++i)
            out.push_back(g_played[i].at - g_played[i - 1].at);
        return out;
    }

    int savedVolume = 0;
    SecondLong a;
    SecondLong b;
};

} // namespace

// Burst minimum 0 and extra 0 still make every burst one play; the pause
// between bursts follows each play's end, less the 125 ms lead.
TEST_F(Ambient, EmptyBurstCountsPlayOncePerBurst)
{
    addAmbientEmitter(&a, 0, 0, 5.0f, 0.0f, 1.0f, 0.0f, 0.5f, 0.5f, 1.0f, 1.0f, false);
    run(3.0f);
    ASSERT_EQ(g_played.size(), 2u);
    EXPECT_NEAR(gaps()[0], 1.0f - 0.125f + 1.0f, 0.003f);
    EXPECT_FLOAT_EQ(g_played[0].volume, 0.5f);
}

// Without pauses the sounds of a burst overlap by 125 ms, and a pair plays
// its two samples in turn, within bursts and across them.
TEST_F(Ambient, BurstsOverlapAndPairsAlternate)
{
    addAmbientEmitterPair(&a, &b, 3, 0, 0.0f, 0.0f, 2.0f, 0.0f, 1.0f, 1.0f, 1.0f, 1.0f, false);
    run(6.0f);
    ASSERT_GE(g_played.size(), 5u);
    const std::vector<float> g = gaps();
    EXPECT_NEAR(g[0], 0.875f, 0.003f);
    EXPECT_NEAR(g[1], 0.875f, 0.003f);
    EXPECT_NEAR(g[2], 0.875f + 2.0f, 0.003f); // the next burst
    EXPECT_NEAR(g[3], 0.875f, 0.003f);
    for (size_t i = 0; i < g_played.size(); ++i)
        EXPECT_EQ(g_played[i].sample, i % 2 == 0 ? &a : &b) << i;
}

// A burst draws its length, volume and pitch from the generator; the
// ambient volume setting scales every play.
TEST_F(Ambient, BurstValuesComeFromTheGenerator)
{
    Settings::ambVolume = 51; // a fifth
    // init; then pan, count, volume, pitch, and the pause after the play.
    g_script = {0.0f, 0.25f, 0.5f, 0.5f, 0.25f, 0.0f};
    AmbientEmitter* e = addAmbientEmitter(&a, 1, 3, 0.0f, 0.0f, 0.0f, 0.0f, 0.2f, 0.6f, 1.0f, 2.0f, true);
    run(0.001f);
    ASSERT_EQ(g_played.size(), 1u);
    EXPECT_EQ(e->playsLeft, 2 + 1 - 1); // trunc(0.5 x 4) + 1, one played
    EXPECT_FLOAT_EQ(e->leftGain, 1.0f);
    EXPECT_FLOAT_EQ(e->rightGain, 0.5f); // p = -0.5: to the left
    EXPECT_NEAR(g_played[0].volume, 0.4f * 0.2f, 1e-6);
    EXPECT_FLOAT_EQ(g_played[0].pitch, 1.25f);
    EXPECT_NEAR(e->countdown, 1.25f - 0.125f, 1e-6); // longer at a higher pitch
}

TEST_F(Ambient, NothingPlaysAfterStopAndRecordsGoBackToThePool)
{
    addAmbientEmitter(&a, 0, 0, 0, 0, 0.1f, 0, 1, 1, 1, 1, false);
    addAmbientEmitter(&b, 0, 0, 0, 0, 0.1f, 0, 1, 1, 1, 1, false);
    EXPECT_EQ(activeAmbientEmitters(), 2);
    const int freeBefore = AmbientEmitterPool::freeCount();
    run(0.5f);
    EXPECT_FALSE(g_played.empty());
    stopAmbientEmitters();
    EXPECT_EQ(activeAmbientEmitters(), 0);
    EXPECT_EQ(AmbientEmitterPool::freeCount(), freeBefore + 2);
    g_played.clear();
    run(2.0f);
    EXPECT_TRUE(g_played.empty());
    // The pool grows by 16 whenever it runs dry.
    for (int i = 0; i < freeBefore + 3; ++i)
        ASSERT_NE(addAmbientEmitter(&a, 0, 0, 0, 0, 1, 0, 1, 1, 1, 1, false), nullptr);
    EXPECT_EQ((AmbientEmitterPool::freeCount() + activeAmbientEmitters()) % 16, 0);
}

TEST(ApproachVolume, MovesAtHalfPerSecondWithoutPassingTheTarget)
{
    const struct {
        float from, target, elapsed, to;
    } cases[] = {
        {0.2f, 1.0f, 0.1f, 0.25f}, {0.2f, 0.22f, 0.1f, 0.22f}, {0.9f, 0.0f, 0.2f, 0.8f},
        {0.05f, 0.0f, 1.0f, 0.0f}, {0.5f, 0.5f, 1.0f, 0.5f},
    };
    for (const auto& c : cases) {
        QMWave w;
        w.volume = c.from;
        approachVolume(c.elapsed, &w, c.target);
        EXPECT_FLOAT_EQ(w.volume, c.to) << c.from << " -> " << c.target;
    }
    approachVolume(1.0f, nullptr, 1.0f);
}
