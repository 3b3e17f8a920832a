/*
 * Checks that the random helpers scale a fixed seed's first value as expected, and that irand(7)
 * stays within 0 to 6 over 70000 draws.
 */
#include "engine/Random.h"
#include "platform/CrtRand.h"

#include <gtest/gtest.h>

TEST(Random, HelpersScaleTheFifteenBitValue)
{
    qmSrand(1); // first value 41
    EXPECT_FLOAT_EQ(frand(2.0f), 41.0f / 32768.0f * 2.0f);
    qmSrand(1);
    EXPECT_EQ(irand(800), static_cast<int>(41.0f / 32768.0f * 800.0f));
    qmSrand(1);
    EXPECT_FLOAT_EQ(frand01(), 41.0f / 32767.0f);
}

TEST(Random, IrandNeverReachesN)
{
    qmSrand(7);
    for (int i = 0; i < 70000; ++i) {
        int v = irand(7);
        ASSERT_GE(v, 0);
        ASSERT_LT(v, 7);
    }
}
