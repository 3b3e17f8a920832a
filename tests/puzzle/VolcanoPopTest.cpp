// Volcano pops: the eruption above the bottom cells for one second (splashes,
// fireballs after the first quarter second, rocks at the power level's rate
// and speed), nothing near the scene's left or top edge, and the pieces
// breaking up on the update after the launch sound.
#include "PuzzleFixture.h"

#include <vector>

#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "games/tiki/VolcanoPop.h"

namespace {

constexpr float kStep = 0.016f;

struct VolcanoFx : RecordingFx {
    std::vector<float> rockSpeeds;
    void explosionDebris(float, float, float speed) override { rockSpeeds.push_back(speed); }
};

class Volcano : public PuzzleTest {
protected:
    VolcanoFx rec;
    TilePicture* volcano = nullptr;

    void SetUp() override
    {
        PuzzleTest::SetUp();
        initFx();
        setBoardFx(&rec);
        volcano = addPicture(0x3009, 1, 2);
    }
    void TearDown() override
    {
        shutdownFx();
        PuzzleTest::TearDown();
    }
    // A Volcano Tiki standing on (x, y), as the board's copies hand it over.
    void addVolcano(Pop& pop, float x, float y)
    {
        for (int row : {1, 0}) {
            Tile* t = new Tile(volcano->cellAt(0, row), true);
            t->x = x;
            t->y = y - LevelState::tileHeight * static_cast<float>(1 - row);
            pop.addTile(t);
        }
    }
};

TEST_F(Volcano, ItEruptsForASecondAtLevelZerosRateThenBreaksUpOnTheNextUpdate)
{
    // Several pops, so the rate is measured over more than one second.
    std::vector<VolcanoPop*> pops;
    for (int i = 0; i < 8; ++i) {
        auto* p = new VolcanoPop(i);
        addVolcano(*p, 400, 400);
        pops.push_back(p);
    }
    bool fireballsEarly = false;
    int steps = 0;
    for (; pops[0]->launchTimer < 1.0f; ++steps) {
        for (VolcanoPop* p : pops)
            EXPECT_TRUE(p->update(kStep));
        if (pops[0]->launchTimer <= 0.25f && lavaParticles->count > 0)
            fireballsEarly = true;
    }
    EXPECT_FALSE(fireballsEarly) << "no fireballs in the first quarter second";
    EXPECT_GT(lavaParticles->count, 0u);
    EXPECT_GT(rec.splashes, 0);
    // 1.25 x (0 + 3) rocks a second from each bottom cell: 3.75 a second.
    const float perSecond = static_cast<float>(rec.rockSpeeds.size()) / 8.0f;
    EXPECT_NEAR(perSecond, 3.75f, 1.5f);
    for (float s : rec.rockSpeeds)
        EXPECT_FLOAT_EQ(s, 100);
    // The launch sound came with the last step; the next one ends the pop.
    ASSERT_FALSE(rec.played.empty());
    EXPECT_EQ(rec.played.back(), rocketsfx::SmallRocketLaunch);
    for (VolcanoPop* p : pops) {
        EXPECT_FALSE(p->update(kStep));
        EXPECT_FLOAT_EQ(p->tiles->x, 400) << "back at its place to break up";
        delete p;
    }
}

TEST_F(Volcano, NothingBurstsNearTheLeftOrTopEdge)
{
    // The crouch lowers the pieces by up to 42 px: a tiki standing at -16 stays
    // above the line.
    for (auto [x, y] : {std::pair{20.0f, 400.0f}, std::pair{400.0f, -16.0f}}) {
        VolcanoPop p(1);
        addVolcano(p, x, y);
        rec.splashes = 0;
        rec.rockSpeeds.clear();
        lavaParticles->count = 0;
        for (int i = 0; i < 70; ++i)
            p.update(kStep);
        EXPECT_EQ(rec.splashes, 0) << x << "," << y;
        EXPECT_TRUE(rec.rockSpeeds.empty());
        EXPECT_EQ(lavaParticles->count, 0u);
    }
}

} // namespace
