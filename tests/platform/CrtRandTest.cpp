/*
 * Holds qmRand to the runtime's sequence for seed 1, a separate state per thread, and its range.
 */
#include "platform/CrtRand.h"

#include <gtest/gtest.h>

#include <thread>

TEST(CrtRand, StartsWithTheRuntimeSequence)
{
    qmSrand(1);
    EXPECT_EQ(qmRand(), 41);
    EXPECT_EQ(qmRand(), 18467);
    EXPECT_EQ(qmRand(), 6334);
    EXPECT_EQ(qmRand(), 26500);
}

TEST(CrtRand, EachThreadHasItsOwnSequenceFromOne)
{
    qmSrand(1);
    // Moves this thread's sequence on, so a state shared between threads would not give 41 below.
    for (int i = 0; i < 10; ++i)
        qmRand();
    int first = -1;
    std::thread t([&] { first = qmRand(); });
    t.join();
    EXPECT_EQ(first, 41);
}

TEST(CrtRand, StaysWithinFifteenBits)
{
    qmSrand(12345);
    for (int i = 0; i < 100000; ++i) {
        int v = qmRand();
        ASSERT_GE(v, 0);
        ASSERT_LE(v, QM_RAND_MAX);
    }
}
