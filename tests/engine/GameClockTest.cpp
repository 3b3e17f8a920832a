/*
 * Feeds GameClock a hand-set 32-bit timer and checks that its running total survives timer wraps
 * and repeated init() calls.
 */
#include "engine/GameClock.h"

#include <gtest/gtest.h>

namespace {

std::uint32_t g_fakeTime = 0;
std::uint32_t fakeTimer() { return g_fakeTime; }

class GameClockTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        GameClock::setTimer(fakeTimer);
        g_fakeTime = 0;
        GameClock::reset();
    }
    void TearDown() override
    {
        // The clock is static state shared between tests, so the fake timer is taken out again.
        GameClock::setTimer(nullptr);
        GameClock::reset();
    }
};

TEST_F(GameClockTest, CountsAcrossTheTimerWrap)
{
    g_fakeTime = 0xFFFFFFF0u;
    GameClock::init();
    const std::int64_t before = GameClock::now();
    // 16 ticks reach zero and 16 more reach 0x10, hence 32.
    g_fakeTime = 0x10u;
    EXPECT_EQ(GameClock::now() - before, 32);
}

TEST_F(GameClockTest, InitKeepsTheTotal)
{
    g_fakeTime = 1000;
    GameClock::init();
    g_fakeTime = 1500;
    EXPECT_EQ(GameClock::now(), 500);
    g_fakeTime = 90000; // time passes unseen, then init again
    GameClock::init();
    g_fakeTime = 90010;
    EXPECT_EQ(GameClock::now(), 510);
}

TEST_F(GameClockTest, DoesNotOverflowOnALongRun)
{
    GameClock::init();
    // Fifty days in steps of about 12 hours, wrapping the timer several times.
    for (int i = 0; i < 100; ++i) {
        g_fakeTime += 43200000u;
        // Reading at each step keeps every gap below one full timer period; the final total no
        // longer fits 32 bits.
        GameClock::now();
    }
    EXPECT_EQ(GameClock::now(), 100LL * 43200000LL);
}

} // namespace
