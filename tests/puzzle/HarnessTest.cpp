// Whole levels played on the headless board with fixed seeds and scripted
// mouse input, each compared with its golden state dump in tests/expected/.
// To update a golden on purpose, run the test with PELNORA_UPDATE_GOLDEN=1 and
// review the diff of tests/expected/.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "support/TestSupport.h"
#include "support/board/BoardHarness.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/TilePicture.h"

namespace {

struct Script {
    const char* name;
    BoardHarness::Options options;
    int maxSteps;
    bool expectWon;
};

// A few moves across the board, then the level runs to its end.
void play(BoardHarness& h, int maxSteps)
{
    h.idle(400);
    const int xs[] = {92, 212, 332, 452, 572, 692};
    for (int m = 0; m < 12 && !LevelState::finished; ++m) {
        const int from = xs[m % 6], to = xs[(m * 5 + 2) % 6];
        h.drag(from, 450, to, 200, 12);
        h.idle(40);
    }
    h.runUntilFinished(maxSteps);
}

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class WholeLevel : public ::testing::TestWithParam<Script> {
protected:
    void TearDown() override { freeTilePictureRegistry(); }
};

TEST_P(WholeLevel, PlaysToItsGoldenDump)
{
    const Script& s = GetParam();
    std::string first;
    std::vector<uint32_t> trace;
    for (int run = 0; run < 2; ++run) {
        BoardHarness h(s.options);
        play(h, s.maxSteps);
        EXPECT_TRUE(LevelState::finished);
        EXPECT_EQ(static_cast<bool>(LevelState::won), s.expectWon);
        EXPECT_EQ(static_cast<bool>(LevelState::lost), !s.expectWon);
        if (run == 0) {
            first = h.dump();
            trace = h.checksums();
        } else {
            // The same seed and script give the same checksum at every step.
            EXPECT_EQ(h.checksums(), trace);
        }
    }
    const auto golden = testsupport::sourcePath(std::string("tests/expected/") + s.name + ".txt");
    if (std::getenv("PELNORA_UPDATE_GOLDEN")) {
        std::ofstream(golden) << first;
        return;
    }
    EXPECT_EQ(readFile(golden), first) << "state dump differs from " << golden;
}

BoardHarness::Options wonByPictures()
{
    BoardHarness::Options o;
    o.seed = 7;
    o.kinds = 1; // one kind of 1x2 picture: cells meet often
    o.goal = 2;
    o.timeLimit = 120;
    return o;
}

BoardHarness::Options lostByOverflow()
{
    BoardHarness::Options o;
    o.seed = 11;
    o.kinds = 4;
    o.goal = 500;
    o.timeLimit = 600;
    o.maxColumnHeight = 5;
    o.pushRateMin = 1.0f;
    o.pushRateMax = 2.0f;
    return o;
}

BoardHarness::Options lostByTime()
{
    BoardHarness::Options o;
    o.seed = 3;
    o.kinds = 4;
    o.goal = 500;
    o.timeLimit = 20;
    o.maxColumnHeight = 40;
    return o;
}

INSTANTIATE_TEST_SUITE_P(Board, WholeLevel,
                         ::testing::Values(Script{"board_won_by_pictures", wonByPictures(), 20000, true},
                                           Script{"board_lost_by_overflow", lostByOverflow(), 40000, false},
                                           Script{"board_lost_by_time", lostByTime(), 4000, false}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
