// What a level bench says of its scene: a figure measured on a level that
// scored nothing, or never had what its scene counts on, must fail make bench
// rather than stand as met.
#include <gtest/gtest.h>

#include "LevelBench.h"

namespace {

struct Case {
    const char* name;
    double scoredPerSecond;
    const char* shortOf;
    const char* starts;
};

TEST(LevelBenchWork, AFigureCountsOnlyWhenItsLevelScoredAndHadAllItsSceneNeeds)
{
    const Case cases[] = {
        {"nothing scored", 0, "", "NO: nothing scored"},
        {"less than nothing", -1, "", "NO: nothing scored"},
        {"scored, but never a full counter", 2.5, "a full counter", "NO: never had a full counter"},
        {"scored with all it needs", 2.5, "", "yes: 2.50 scored a second"},
    };
    for (const Case& c : cases) {
        levelbench::Timing t;
        t.scoredPerSecond = c.scoredPerSecond;
        t.shortOf = c.shortOf;
        t.moving = 3;
        EXPECT_EQ(levelbench::workDone(t).rfind(c.starts, 0), 0u) << c.name << ": " << levelbench::workDone(t);
    }
}

} // namespace
