// The scripted board player: what it takes for a finished picture, and a
// whole harness level won with its mouse moves, the same at every step on
// every run and compared with its golden state dump (PELNORA_UPDATE_GOLDEN=1
// stores it again; review the diff of tests/expected/).
#include "puzzle/BoardPlayer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <utility>
#include <vector>
#include <fstream>
#include <sstream>

#include "support/board/BoardHarness.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/TilePicture.h"
#include "support/TestSupport.h"

namespace {

class BoardPlayerTest : public ::testing::Test {
protected:
    void SetUp() override { registerHarnessPictures(nullptr); }
    void TearDown() override { freeTilePictureRegistry(); }

    // Cell `index` of a harness picture (0 is its top).
    static const SubImage* cell(int kind, int index) { return findTilePicture(kind)->cell(index); }
    // Columns from the bottom up, each cell given as (kind, cell).
    static BoardPlayer::Columns board(const std::vector<std::vector<std::pair<int, int>>>& cells)
    {
        BoardPlayer::Columns columns;
        for (const auto& col : cells) {
            columns.emplace_back();
            for (auto [kind, index] : col)
                columns.back().push_back(cell(kind, index));
        }
        return columns;
    }
};

struct ClearCase {
    const char* name;
    // Each column's cells from the bottom up, as (kind, cell) pairs.
    std::vector<std::vector<std::pair<int, int>>> columns;
    int cleared;
    std::vector<size_t> heightsAfter;
};

constexpr int kTwo = 0x3000, kOther = 0x3001, kThree = 0x3003;

TEST_F(BoardPlayerTest, TakesOnlyWholePicturesStandingInOrder)
{
    const ClearCase cases[] = {
        {"bottom under top", {{{kTwo, 1}, {kTwo, 0}}}, 1, {0}},
        {"top under bottom", {{{kTwo, 0}, {kTwo, 1}}}, 0, {2}},
        {"two kinds", {{{kTwo, 1}, {kOther, 0}}}, 0, {2}},
        {"three cells on junk", {{{kOther, 0}, {kThree, 2}, {kThree, 1}, {kThree, 0}, {kTwo, 1}}}, 1, {2}},
        {"three cells, middle missing", {{{kThree, 2}, {kThree, 0}}}, 0, {2}},
        {"one taken, the next meets", {{{kTwo, 1}, {kOther, 1}, {kOther, 0}, {kTwo, 0}}}, 2, {0}},
        {"split across columns", {{{kTwo, 1}}, {{kTwo, 0}}}, 0, {1, 1}},
    };
    for (const ClearCase& c : cases) {
        BoardPlayer::Columns columns = board(c.columns);
        EXPECT_EQ(BoardPlayer::clearCompleted(columns), c.cleared) << c.name;
        std::vector<size_t> heights;
        for (const auto& col : columns)
            heights.push_back(col.size());
        EXPECT_EQ(heights, c.heightsAfter) << c.name;
    }
}

TEST_F(BoardPlayerTest, BoardsThatFinishAPictureOrBuildOneUpScoreHigher)
{
    // A bottom cell on top of a column, its middle buried under a blocker.
    const auto buried = board({{{kThree, 2}}, {{kThree, 1}, {kOther, 0}}, {}});
    const auto dugOut = board({{{kThree, 2}}, {{kThree, 1}}, {{kOther, 0}}});
    const auto builtUp = board({{{kThree, 2}, {kThree, 1}}, {}, {{kOther, 0}}});
    const auto blockerOnBuild = board({{{kThree, 2}, {kOther, 0}}, {{kThree, 1}}, {}});
    EXPECT_GT(BoardPlayer::value(dugOut, 0, 10), BoardPlayer::value(buried, 0, 10));
    EXPECT_GT(BoardPlayer::value(builtUp, 0, 10), BoardPlayer::value(dugOut, 0, 10));
    EXPECT_LT(BoardPlayer::value(blockerOnBuild, 0, 10), BoardPlayer::value(dugOut, 0, 10));
    EXPECT_GT(BoardPlayer::value(board({{}, {}, {{kOther, 0}}}), 1, 10), BoardPlayer::value(builtUp, 0, 10));
    // A column at the height limit outweighs any build.
    auto tall = builtUp;
    tall[1].assign(10, cell(kOther, 0));
    EXPECT_LT(BoardPlayer::value(tall, 0, 10), BoardPlayer::value(buried, 0, 10));
}

std::string readFile(const std::filesystem::path& p)
{
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

TEST(BoardPlayerHarness, WinsAHarnessLevelWithTheMouseTheSameWayEveryRun)
{
    BoardHarness::Options o;
    o.seed = 5;
    o.kinds = 4;
    o.goal = 8;
    o.timeLimit = 90;
    std::string first;
    std::vector<uint32_t> trace;
    for (int run = 0; run < 2; ++run) {
        BoardHarness h(o);
        BoardPlayer player;
        while (!LevelState::finished && h.steps() < 8000) {
            BoardMove move;
            if (player.next(h.game(), move))
                h.drag(move.pressX, move.pressY, move.dropX, move.dropY, 8);
            else
                h.idle(1);
        }
        EXPECT_TRUE(LevelState::won) << "goal left " << LevelState::goalLeft;
        EXPECT_GT(player.movesMade, o.goal);
        if (run == 0) {
            first = h.dump();
            trace = h.checksums();
        } else {
            EXPECT_EQ(h.checksums(), trace);
        }
    }
    freeTilePictureRegistry();
    const auto golden = testsupport::sourcePath("tests/expected/board_won_by_player.txt");
    if (std::getenv("PELNORA_UPDATE_GOLDEN")) {
        std::ofstream(golden) << first;
        return;
    }
    EXPECT_EQ(readFile(golden), first) << "state dump differs from " << golden;
}

} // namespace
