#pragma once
// A sound output on the fake device with a hand-driven clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "audio/QMSound.h"
#include "audio/QMWave.h"
#include "engine/GameClock.h"
#include "platform/audio/FakeWaveOut.h"

namespace audiotest {

inline uint32_t g_testMs = 1000;
inline uint32_t testTimer() { return g_testMs; }

inline std::unique_ptr<QMWave> makeWave(const std::vector<int>& samples, bool stereo = false)
{
    auto w = std::make_unique<QMWave>(stereo);
    const size_t bytes = samples.size() * 2;
    auto* block = static_cast<int16_t*>(std::malloc(bytes > 0 ? bytes : 1));
    for (size_t i = 0; i < samples.size(); ++i)
        block[i] = static_cast<int16_t>(samples[i]);
    w->adopt(block, static_cast<uint32_t>(bytes));
    return w;
}

inline std::unique_ptr<QMWave> constantWave(size_t n, int value) { return makeWave(std::vector<int>(n, value)); }

// The soft clip as the output defines it.
inline int16_t softClip(float s)
{
    return static_cast<int16_t>(static_cast<int32_t>(32760.0f * s / (16384.0f + std::fabs(s))));
}

class SoundTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        g_testMs = 1000;
        GameClock::setTimer(&testTimer);
        GameClock::reset();
        QMSound::useDevice(&dev);
        ASSERT_TRUE(QMSound::init());
    }

    void TearDown() override
    {
        QMSound::setMuted(false);
        QMSound::shutdown();
        QMSound::useDevice(nullptr);
        QMSound::setListener({});
        GameClock::setTimer(nullptr);
    }

    // The device finishes its oldest buffer and the next update refills it;
    // answers the refilled buffer's samples (left, right, ...).
    std::vector<int16_t> refill(float dt = 0.0f)
    {
        EXPECT_TRUE(dev.finishNext());
        const size_t before = dev.written.size();
        QMSound::update(dt);
        EXPECT_EQ(dev.written.size(), before + 1);
        const WaveHeader* h = dev.written.back();
        std::vector<int16_t> out(QMSound::kBufferFrames * 2);
        std::memcpy(out.data(), h->data, QMSound::kBufferBytes);
        return out;
    }

    FakeWaveOut dev;
};

} // namespace audiotest
