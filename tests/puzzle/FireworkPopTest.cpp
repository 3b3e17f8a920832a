// Firework pops: the crouch, the launch sound by size, the squared flight,
// the turn above the screen, the fall and the one burst, the exhaust from
// the bottom cells, and the report to the controller's hook.
#include "PuzzleFixture.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "fx/Fireworks.h"
#include "fx/FxGlobals.h"
#include "fx/FxHub.h"
#include "fx/Particles.h"
#include "games/firework/FireworkPop.h"
#include "games/firework/RocketFx.h"
#include "puzzle/GameManager.h"
#include "render/QMSprite.h"
#include "support/RecordingRenderer.h"

namespace {

// Steps of 0.016 s let the tests work out distances by hand. The launch comes on the 63rd update,
// as 62 steps reach 0.992 s, still short of 1.
constexpr float kStep = 0.016f;

struct Point {
    float x, y;
};

// Records the board's sounds and rings and the rockets' own effects.
struct FireworkFx : RecordingFx, RocketFx {
    struct Played {
        Sfx sfx;
        float volume, pitch;
    };
    struct Exhaust {
        float x, y;
        bool onGround;
    };
    std::vector<Played> sfx;
    std::vector<Played> delayed;
    // Runs parallel to delayed: delayedSound pushes to both, so the same index means the same
    // sound.
    std::vector<uint32_t> delayFrames;
    std::vector<uint32_t> ringColours;
    std::vector<Point> stars;
    std::vector<Exhaust> exhausts;
    std::vector<Point> bursts;
    // Borrowed, not owned. The falling-sparks test points it at a sprite held by its own
    // unique_ptr; in the other tests it stays null.
    QMSprite* sheet = nullptr;

    void sound(Sfx s, float volume, float pitch) override
    {
        RecordingFx::sound(s, volume, pitch);
        sfx.push_back({s, volume, pitch});
    }
    void delayedSound(Sfx s, float volume, float pitch, uint32_t frames) override
    {
        delayed.push_back({s, volume, pitch});
        delayFrames.push_back(frames);
    }
    void ring(float, float, int, float, float, float, float, uint32_t colour, int, float) override
    {
        ringColours.push_back(colour);
    }
    void star(float x, float y, float) override { stars.push_back({x, y}); }
    void rocketExhaust(float x, float y, bool onGround) override { exhausts.push_back({x, y, onGround}); }
    void fireworkBurst(float x, float y, uint32_t) override { bursts.push_back({x, y}); }
    QMSprite* particleSheet() override { return sheet; }

    // Looks at the immediate sounds alone; one asked for through delayedSound is not counted.
    int count(Sfx s) const
    {
        int n = 0;
        for (const Played& p : sfx)
            n += p.sfx == s;
        return n;
    }
};

// Lives outside the fixture because recordChain is a free function and cannot reach a member. It
// outlasts each test, so SetUp empties it. The tests compare or count these pointers and do not
// follow them, since a pop's tiles may be gone by then.
std::vector<Tile*> reported;
void recordChain(Tile* first) { reported.push_back(first); }

class FireworkPopTest : public PuzzleTest {
protected:
    FireworkFx rec;
    TilePicture* rocket = nullptr;
    TilePicture* other = nullptr;

    void SetUp() override
    {
        PuzzleTest::SetUp();
        setBoardFx(&rec);
        setRocketFx(&rec);
        reported.clear();
        levelHooks.recordCompletedChain = recordChain;
        rocket = addPicture(0x2001, 1, 3);
        other = addPicture(0x2002, 1, 3);
        rocket->glowColour = 0xFF102030u;
        LevelState::goalLeft = 10;
    }
    // The hook and the rocket effects are global while rec is a member of the fixture, so both are
    // taken back before rec is destroyed. A pop updated later would otherwise call into a dead
    // recorder.
    void TearDown() override
    {
        levelHooks.recordCompletedChain = nullptr;
        setRocketFx(nullptr);
        PuzzleTest::TearDown();
    }

    // A pop copy showing the cell with its bottom centre at (x, y).
    static Tile* copyAt(SubImage* cell, float x, float y)
    {
        // The second argument is true for a pop's copy; the tests build board tiles with false.
        Tile* t = new Tile(cell, true);
        t->x = x;
        t->y = y;
        return t;
    }

    // One rocket of the picture standing on (x, y): a top, `middles` middle
    // cells and a bottom, as the board's copies hand them over.
    static void addRocket(Pop& pop, TilePicture* p, float x, float y, int middles = 1)
    {
        // Screen y grows downwards and row 2 is the picture's bottom, so each cell above it
        // subtracts one more height: 500, 500 - H and 500 - 2H for a rocket on y = 500. The rocket
        // has middles + 2 tiles.
        const float H = LevelState::tileHeight;
        pop.addTile(copyAt(p->cellAt(0, 2), x, y));
        for (int i = 0; i < middles; ++i)
            pop.addTile(copyAt(p->cellAt(0, 1), x, y - H * static_cast<float>(i + 1)));
        pop.addTile(copyAt(p->cellAt(0, 0), x, y - H * static_cast<float>(middles + 1)));
    }

    // Updates until the pop is about to launch on its next update.
    static void crouchFully(FireworkPop& pop)
    {
        // Stops while the launch is still one step away, so callers can check the state before it
        // and then launch with a single update. This holds for kStep only; a caller using another
        // step must find the launch itself. The cap of 200 keeps a stuck timer from hanging the
        // test.
        for (int i = 0; i < 200 && pop.launchTimer + kStep < 1.0f; ++i)
            pop.update(kStep);
    }

    // Updates until the group has turned above the screen.
    static void flyUntilTurned(FireworkPop& pop)
    {
        for (int i = 0; i < 2000 && pop.rising; ++i)
            pop.update(kStep);
        // A failed ASSERT leaves this helper but not the test that called it, which is why the
        // caller wraps the call in ASSERT_NO_FATAL_FAILURE.
        ASSERT_EQ(pop.rising, 0) << "the rocket leaves the top of the screen";
    }
};

TEST_F(FireworkPopTest, TheBottomCellIsTheOneThatJoinsNothingBelow)
{
    EXPECT_TRUE(rocket->cellAt(0, 0)->joinsDown());
    EXPECT_TRUE(rocket->cellAt(0, 1)->joinsDown());
    EXPECT_FALSE(rocket->cellAt(0, 2)->joinsDown());
    // The first cell is the top one. The goal test sets averageColour on it and expects the ring
    // in that colour.
    EXPECT_EQ(rocket->firstCell, rocket->cellAt(0, 0));
}

TEST_F(FireworkPopTest, TheLaunchSoundFollowsTheTileCount)
{
    struct Case {
        int tiles;
        Sfx sound;
        float volume;
    };
    // The cases sit on both sides of each change: 4 and 5 tiles for small to medium, 14 and 15 for
    // medium to big. The small launch is also the one played at half volume.
    for (const Case& c : {Case{3, rocketsfx::SmallRocketLaunch, 0.5f}, Case{4, rocketsfx::SmallRocketLaunch, 0.5f},
                          Case{5, rocketsfx::MedRocketLaunch, 1.0f}, Case{14, rocketsfx::MedRocketLaunch, 1.0f},
                          Case{15, rocketsfx::BigRocketLaunch, 1.0f}, Case{20, rocketsfx::BigRocketLaunch, 1.0f}}) {
        rec.sfx.clear();
        FireworkPop pop(1);
        addRocket(pop, rocket, 400, 500, c.tiles - 2);
        ASSERT_EQ(pop.tileCount, static_cast<uint32_t>(c.tiles));
        pop.update(kStep);
        ASSERT_EQ(rec.sfx.size(), 1u) << c.tiles;
        EXPECT_EQ(rec.sfx[0].sfx, rocketsfx::FuseHiss);
        EXPECT_FLOAT_EQ(rec.sfx[0].volume, 0.25f);
        crouchFully(pop);
        EXPECT_EQ(rec.sfx.size(), 1u) << "nothing more until the launch";
        pop.update(kStep);
        ASSERT_EQ(rec.sfx.size(), 2u) << c.tiles;
        EXPECT_EQ(rec.sfx[1].sfx, c.sound) << c.tiles << " tiles";
        EXPECT_FLOAT_EQ(rec.sfx[1].volume, c.volume) << c.tiles << " tiles";
        // The pitch varies from launch to launch, so the test checks a range, with 0.9 allowed and
        // 1.1 not.
        EXPECT_GE(rec.sfx[1].pitch, 0.9f);
        EXPECT_LT(rec.sfx[1].pitch, 1.1f);
        pop.update(kStep);
        EXPECT_EQ(rec.sfx.size(), 2u) << "one launch";
    }
}

TEST_F(FireworkPopTest, TwoPicturesLowerTheGoalTwiceButBurstAndReportOnce)
{
    ASSERT_NE(dynamic_cast<FireworkPopMgr*>(fireworkPopMgr), nullptr);
    registerPopMgr(fireworkPopMgr);
    PopMgr& m = *fireworkPopMgr;
    rocket->firstCell->averageColour = 0xFF0000FFu;
    other->firstCell->averageColour = 0xFF00FF00u;
    m.beginPop(7);
    // The board hands over copies of its tiles; the board tiles go at once.
    std::vector<Tile*> board;
    // Two rockets side by side, 72 px apart, handed over as one pop under one key. Each runs from
    // its bottom cell up, at y = 500, 464 and 428.
    for (int k = 0; k < 2; ++k) {
        TilePicture* p = k ? other : rocket;
        for (int r = 2; r >= 0; --r) {
            Tile* t = new Tile(p->cellAt(0, r), false);
            t->x = 300 + 72 * static_cast<float>(k);
            t->y = 500 - 36 * static_cast<float>(2 - r);
            m.addTile(t);
            board.push_back(t);
        }
    }
    m.endPop();
    // The originals die before the pop starts, so everything after this must work from the
    // manager's own copies.
    for (Tile* t : board)
        delete t;
    m.startPop(7);
    ASSERT_EQ(m.activeCount(), 1);

    updatePops(kStep);
    EXPECT_EQ(LevelState::goalLeft, 8) << "once per picture";
    ASSERT_EQ(rec.ringColours.size(), 2u);
    // Sorted because the order in which the two pictures make their rings is not part of the rule.
    std::sort(rec.ringColours.begin(), rec.ringColours.end());
    EXPECT_EQ(rec.ringColours, (std::vector<uint32_t>{0xFF0000FFu, 0xFF00FF00u})) << "in each picture's colour";

    // Starts at 1 to count the update made above; the cap of 2000 is 32 seconds of play.
    int steps = 1;
    while (m.activeCount() > 0 && steps < 2000) {
        updatePops(kStep);
        ++steps;
    }
    EXPECT_EQ(m.activeCount(), 0) << "the manager deletes the burst pop";
    // Leaving the active list is not enough: the pop's memory block must be given back too.
    EXPECT_EQ(liveFireworkPopBlocks(), 0);
    EXPECT_EQ(LevelState::goalLeft, 8) << "the goal is lowered only at the start";
    EXPECT_EQ(rec.ringColours.size(), 2u);
    EXPECT_EQ(rec.bursts.size(), 1u);
    EXPECT_EQ(reported.size(), 1u);
    EXPECT_EQ(rec.count(rocketsfx::FuseHiss), 1);
    ASSERT_GE(rec.delayed.size(), 1u);
    EXPECT_EQ(rec.delayed[0].sfx, Sfx::DistantPop);
    EXPECT_EQ(rec.delayFrames[0], 5000u);
    // One crackle may follow the distant pop, or none, in which case this loop does not run.
    for (std::size_t i = 1; i < rec.delayed.size(); ++i) {
        EXPECT_TRUE(rec.delayed[i].sfx == rocketsfx::Crackle1 || rec.delayed[i].sfx == rocketsfx::Crackle2);
        EXPECT_EQ(rec.delayFrames[i], 4000u);
    }
    EXPECT_LE(rec.delayed.size(), 2u);
    // About a second crouching, the flight, and two seconds falling.
    EXPECT_GT(steps, 63 + 125);
}

TEST_F(FireworkPopTest, CopiesTheBoardNeverMovedCentreOnTheirMean)
{
    FireworkPop pop(1);
    addRocket(pop, rocket, 300, 500);
    pop.update(kStep);
    const float H = LevelState::tileHeight;
    EXPECT_FLOAT_EQ(pop.centre[0], 300);
    // The bottoms lie at 500, 500 - H and 500 - 2H, with their mean at 500 - H. A tile's y is its
    // bottom edge, so the middle of the group is half a height further up.
    EXPECT_FLOAT_EQ(pop.centre[1], 500 - H - H / 2);
    for (Tile* t = pop.tiles; t; t = t->up) {
        EXPECT_FLOAT_EQ(t->x, 0) << "positions become relative to the centre";
        EXPECT_EQ(t->flags & Tile::Hidden, 0);
    }
}

TEST_F(FireworkPopTest, TheFlightMovesTheSquaredStepAndTurnsTowardTheMiddle)
{
    struct Case {
        float x;
        float minAngle, maxAngle;
    };
    // An angle of 180 points straight down. From x = 0 the rocket turns to about 160, whose
    // positive sine carries it right; from 800 to about 200, which carries it left. The angle can
    // land anywhere in a band of ten degrees, hence the eight runs for each start.
    for (const Case& c : {Case{0, 155, 165}, Case{800, 195, 205}, Case{400, 175, 185}}) {
        for (int run = 0; run < 8; ++run) {
            FireworkPop pop(1);
            addRocket(pop, rocket, c.x, 500);
            pop.update(kStep);
            crouchFully(pop);
            pop.update(kStep); // the launch
            const float y0 = pop.centre[1], x0 = pop.centre[0];
            pop.update(kStep);
            // The distance is the square of speed times step, not their product: 200 x 0.016 =
            // 3.2, and 3.2 squared is 10.24. It therefore depends on the frame length: two steps
            // of 0.008 would cover 2 x 2.56 = 5.12 at the same speed. The speed grows by 8 after
            // the move.
            EXPECT_NEAR(y0 - pop.centre[1], 10.24f, 1e-3f) << "(200 x 0.016)^2";
            EXPECT_FLOAT_EQ(pop.centre[0], x0);
            EXPECT_FLOAT_EQ(pop.speed, 208);
            ASSERT_NO_FATAL_FAILURE(flyUntilTurned(pop));
            EXPECT_GE(pop.angle, c.minAngle) << c.x;
            EXPECT_LE(pop.angle, c.maxAngle) << c.x;
            // With the centre at -bounds[3], the group's lower edge lies exactly on y = 0.
            EXPECT_FLOAT_EQ(pop.centre[1], -pop.bounds[3]) << "just above the top edge";
            EXPECT_FLOAT_EQ(pop.fuse, 1.0f);

            const float a = pop.angle * 0.017453292f;
            const float fx = pop.centre[0], fy = pop.centre[1];
            EXPECT_TRUE(pop.update(kStep));
            // The fall squares its step as well, and halves the vertical part. At 160 degrees that
            // gives about 0.88 px to the right and 1.20 px down for one update.
            EXPECT_NEAR(pop.centre[0] - fx, 2.56f * std::sin(a), 1e-3f) << "(100 x 0.016)^2";
            EXPECT_NEAR(pop.centre[1] - fy, 0.5f * 2.56f * -std::cos(a), 1e-3f);
            EXPECT_GT(pop.centre[1], fy) << "falling";
        }
    }
}

TEST_F(FireworkPopTest, TheBurstComesWhenTheFuseFirstDropsBelowHalf)
{
    // Several frame lengths, because the fuse passes one half at a different point with each.
    // flyUntilTurned is not used here as it steps by kStep.
    for (float dt : {kStep, 0.01f, 0.033f}) {
        rec.bursts.clear();
        reported.clear();
        FireworkPop pop(1);
        addRocket(pop, rocket, 400, 500);
        Tile* first = pop.tiles;
        pop.update(dt);
        for (int i = 0; i < 2000 && pop.rising; ++i)
            pop.update(dt);
        ASSERT_EQ(pop.rising, 0);
        bool burst = false;
        for (int i = 0; i < 1000 && !burst; ++i) {
            const float before = pop.fuse;
            const bool alive = pop.update(dt);
            // A fuse of exactly 0.5 does not burst yet. Reading it before and after the update
            // shows that the burst falls in the very update that crosses the limit.
            if (pop.fuse < 0.5f) {
                EXPECT_GE(before, 0.5f) << "the first drop below";
                EXPECT_FALSE(alive) << "the update that bursts ends the pop";
                burst = true;
            } else {
                EXPECT_TRUE(alive);
                EXPECT_TRUE(rec.bursts.empty());
            }
        }
        ASSERT_TRUE(burst);
        ASSERT_EQ(rec.bursts.size(), 1u);
        EXPECT_FLOAT_EQ(rec.bursts[0].x, pop.centre[0]);
        EXPECT_FLOAT_EQ(rec.bursts[0].y, pop.centre[1]);
        ASSERT_EQ(reported.size(), 1u);
        EXPECT_EQ(reported[0], first) << "the chain's first tile";
    }
}

TEST_F(FireworkPopTest, ExhaustOnlyAwayFromTheEdgesButStarsForEveryBottomCell)
{
    FireworkPop pop(1);
    addRocket(pop, rocket, 20, 500);  // against the left edge
    addRocket(pop, rocket, 300, 500); // in the open
    addRocket(pop, rocket, 600, -60); // above the top edge
    pop.update(kStep);
    crouchFully(pop);
    // Recovers the number of updates crouchFully made from the timer, 0.992 / 0.016 = 62. It is
    // rounded because the summed floats are not exact.
    const auto updates = static_cast<std::size_t>(std::lround(pop.launchTimer / kStep));
    ASSERT_EQ(rec.exhausts.size(), updates) << "one bottom cell in the open, one exhaust per update";
    for (const auto& e : rec.exhausts) {
        EXPECT_GT(e.x, 32);
        EXPECT_GT(e.y, 32);
        EXPECT_NEAR(e.x, 300, 8.5f);
        EXPECT_TRUE(e.onGround) << "splashes until the launch";
    }
    EXPECT_TRUE(rec.stars.empty());
    // Cleared so that the launch update's exhaust can be checked alone.
    rec.exhausts.clear();
    pop.update(kStep); // the launch
    ASSERT_EQ(rec.stars.size(), 3u) << "a star under every bottom cell";
    float xs[3] = {rec.stars[0].x, rec.stars[1].x, rec.stars[2].x};
    std::sort(xs, xs + 3);
    // The shake moves the group by at most 8 px.
    EXPECT_NEAR(xs[0], 20, 8.5f);
    EXPECT_NEAR(xs[1], 300, 8.5f);
    EXPECT_NEAR(xs[2], 600, 8.5f);
    ASSERT_EQ(rec.exhausts.size(), 1u);
    EXPECT_FALSE(rec.exhausts[0].onGround) << "no splash once it has left the ground";
    EXPECT_NEAR(rec.exhausts[0].x, 300, 8.5f);
    pop.update(kStep);
    EXPECT_EQ(rec.stars.size(), 3u) << "stars only at the launch";
}

TEST_F(FireworkPopTest, FallingSparksDrawBehindTheBoardAndLeaveTheGeneratorAlone)
{
    RecordingRenderer g;
    std::unique_ptr<QMSprite> sheet(newSpriteFromPixels(64, 64, nullptr));
    ASSERT_NE(sheet, nullptr);
    sheet->blendMode = 18;
    rec.sheet = sheet.get();
    registerPopMgr(fireworkPopMgr);
    // The manager owns this pop and deletes it after the burst. The pointer is good here because
    // the loop below stops at the turn, before the fuse has run down.
    auto* pop = static_cast<FireworkPop*>(fireworkPopMgr->beginPop(3));
    addRocket(*pop, rocket, 400, 500);
    fireworkPopMgr->endPop();
    fireworkPopMgr->startPop(3);
    updatePops(kStep);
    fireworkPopMgr->drawBehind(&g);
    EXPECT_TRUE(g.calls.empty()) << "a rising rocket is drawn in front of the board";
    for (int i = 0; i < 2000 && pop->rising; ++i)
        updatePops(kStep);
    ASSERT_EQ(pop->rising, 0);
    g.clearCalls();
    fireworkPopMgr->drawFront(&g);
    EXPECT_TRUE(g.calls.empty()) << "a falling one behind it";

    // Seeding alike with and without the draw shows whether drawing used the generator: a single
    // number taken by drawBehind would make the two qmRand results differ.
    qmSrand(42);
    fireworkPopMgr->drawBehind(&g);
    const int afterDraw = qmRand();
    qmSrand(42);
    EXPECT_EQ(qmRand(), afterDraw) << "drawing takes nothing from the game's sequence";
    const auto sparks = g.callsOf("drawSpriteCoordsColour");
    ASSERT_EQ(sparks.size(), 1u) << "one spark for the one bottom cell";
    EXPECT_EQ(sparks[0].sprite, sheet.get());
    // The alpha is masked off, and the rest must equal the glowColour that SetUp gave the picture.
    EXPECT_EQ(sparks[0].colour & 0x00FFFFFFu, 0x102030u) << "in the picture's burst colour";
    EXPECT_EQ(sheet->blendMode, 18) << "the sheet's own mode is given back";
}

TEST_F(FireworkPopTest, TheSmokePuffSetsItsOwnGravity)
{
    initFx();
    ASSERT_NE(puffParticles, nullptr);
    PARTICLE* used = puffParticles->take();
    ASSERT_NE(used, nullptr);
    // Marks the slot with a wrong gravity, then frees it by resetting the count. The puff takes
    // the same slot again, so a field it failed to set would still read -10.
    used->gravity = -10; // left by an earlier owner of the slot
    puffParticles->count = 0;
    // A plain RocketFx, since the recorder overrides rocketExhaust and would make no particles.
    RocketFx plain;
    plain.rocketExhaust(100, 100, false);
    ASSERT_EQ(puffParticles->count, 1u);
    EXPECT_EQ(puffParticles->particles[0]->gravity, 1.0f);
    shutdownFx();
    // The two spark pools are emptied by hand so that nothing from this exhaust stays live for the
    // next test.
    rocketSparks->count = rocketSparkLines->count = 0;
}

} // namespace
