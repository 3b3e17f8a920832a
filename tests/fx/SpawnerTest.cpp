/*
 * Checks the particle spawners and the image shatters on the pools set up by FxTest. The table
 * cases leave a chosen number of free places in a pool, spawn, and compare the growth of its
 * count. Other tests read back the speeds, colours, source cells and corners written to the new
 * particles. They find those particles at the front of the pool, so a test that spawns twice into
 * one pool sets count to 0 in between. Shapes are written as bytes and parsed by ShapeSet::read.
 */
#include "FxTestKit.h"

#include <cmath>
#include <functional>
#include <memory>

#include "fx/ShapeSet.h"
#include "render/QMSprite.h"

namespace {

// Only the fill mark moves: the slots below it keep whatever they held and now count as live. A
// free larger than the capacity would make the count wrap.
void leaveFree(ParticleMgr* m, unsigned free) { m->count = m->capacity - free; }

struct RefusalCase {
    const char* name;
    // A function and not a pointer, because the table is built before any test runs, while the
    // global pools are to be read inside the running test.
    std::function<ParticleMgr*()> manager;
    unsigned free;
    std::function<void()> spawn;
    // Growth of count that is expected, which is less than the spawner asks for when the pool is
    // short of places.
    unsigned made;
};

class SpawnerRefusal : public FxTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(SpawnerRefusal, MakesWhatFitsThenStops)
{
    const RefusalCase& c = GetParam();
    ParticleMgr* m = c.manager();
    leaveFree(m, c.free);
    // Read after leaveFree has moved the mark, so the difference holds only what this spawn added.
    uint32_t before = m->count;
    c.spawn();
    EXPECT_EQ(m->count - before, c.made);
}

// Ring, star, splash and sparkles fill the last place: a ring of 10 with 3 places makes 3. The
// breakup works in pairs, two triangles for each of its 8 x 6 cells, so 96 in all; with 5 places
// it makes 4, and with 1 place none, as half a cell is never left behind.
INSTANTIATE_TEST_SUITE_P(
    Table, SpawnerRefusal,
    ::testing::Values(RefusalCase{"ring_room", [] { return static_cast<ParticleMgr*>(ringParticles); }, 256,
                                  [] { spawnRing(10, 100, 100, 50, 50, 4, 8, 0xFFFFFFFF, 0, 1); }, 10},
                      RefusalCase{"ring_full", [] { return static_cast<ParticleMgr*>(ringParticles); }, 3,
                                  [] { spawnRing(10, 100, 100, 50, 50, 4, 8, 0xFFFFFFFF, 0, 1); }, 3},
                      RefusalCase{"star_full", [] { return static_cast<ParticleMgr*>(puffParticles); }, 5,
                                  [] { spawnStar(100, 100, 1); }, 5},
                      RefusalCase{"splash_room", [] { return static_cast<ParticleMgr*>(puffParticles); }, 256,
                                  [] { spawnSplash(100, 100, 1, 1); }, 24},
                      RefusalCase{"splash_one_place", [] { return static_cast<ParticleMgr*>(puffParticles); }, 1,
                                  [] { spawnSplash(100, 100, 1, 1); }, 1},
                      RefusalCase{"sparkles24", [] { return static_cast<ParticleMgr*>(puffParticles); }, 256,
                                  [] { spawnSparkles24(100, 100); }, 48},
                      RefusalCase{"sparkles12_full", [] { return static_cast<ParticleMgr*>(puffParticles); }, 7,
                                  [] { spawnSparkles12(100, 100); }, 7},
                      RefusalCase{"rising_text_full", [] { return static_cast<ParticleMgr*>(textParticles); }, 0,
                                  [] { EXPECT_EQ(spawnRisingText(u"hi", 0xFFFFFFFF, 1, 1, 1, 1, nullptr), nullptr); },
                                  0},
                      RefusalCase{"breakup_room", [] { return static_cast<ParticleMgr*>(screenShards); }, 512,
                                  [] { screenBreakup(snapshotSprite, 400, 300); }, 96},
                      RefusalCase{"breakup_one_place", [] { return static_cast<ParticleMgr*>(screenShards); }, 1,
                                  [] { screenBreakup(snapshotSprite, 400, 300); }, 0},
                      RefusalCase{"breakup_five_places", [] { return static_cast<ParticleMgr*>(screenShards); }, 5,
                                  [] { screenBreakup(snapshotSprite, 400, 300); }, 4}),
    [](const auto& info) { return std::string(info.param.name); });

// The first piece starts along x, so its vertical speed is just the lift of -256; the second is a
// quarter turn on and adds the full 50, giving -206. The death colour is the birth colour with its
// alpha cleared.
TEST_F(FxTest, RingSpeedsAndCells)
{
    spawnRing(4, 100, 100, 50, 50, 4, 8, 0xFF102030, 8, 1);
    auto* p0 = static_cast<PARTICLE_I*>(ringParticles->particles[0]);
    auto* p1 = static_cast<PARTICLE_I*>(ringParticles->particles[1]);
    EXPECT_NEAR(p0->vx, 50, 1e-3);
    EXPECT_NEAR(p0->vy, -256, 1e-3);
    EXPECT_NEAR(p1->vy, 50 - 256, 1e-3);
    EXPECT_EQ(p0->deathColour, 0x00102030u);
    EXPECT_EQ(p0->srcRect.x, 64);
    EXPECT_EQ(p0->srcRect.y, 0);
    ringParticles->count = 0;
    // A flatter ring: vertical speeds shrink by ry / rx.
    spawnRing(4, 100, 100, 50, 25, 4, 8, 0xFFFFFFFF, 6, 1);
    // Halving ry from 50 to 25 quarters the vertical part, 50 to 12.5, as 25 is scaled again by 25
    // / 50.
    EXPECT_NEAR(ringParticles->particles[1]->vy, 12.5f - 256, 1e-3);
    EXPECT_EQ(static_cast<PARTICLE_I*>(ringParticles->particles[0])->srcRect.x, 0);
    EXPECT_EQ(static_cast<PARTICLE_I*>(ringParticles->particles[0])->srcRect.y, 96);
}

// The scale acts on the speeds and not on the number of pieces, so 24 still appear.
TEST_F(FxTest, AStarOfScaleZeroStandsStill)
{
    spawnStar(100, 100, 0);
    ASSERT_EQ(puffParticles->count, 24u);
    for (unsigned i = 0; i < 24; ++i) {
        EXPECT_EQ(puffParticles->particles[i]->vx, 0);
        EXPECT_EQ(puffParticles->particles[i]->vy, 0);
    }
}

TEST_F(FxTest, RisingTextSetsItsGravityEvenOnAReusedSlot)
{
    PARTICLE_T* first = spawnTextParticle(u"a", 0xFFFFFFFF, 0xFF000000, 1, 1, 1, 1, nullptr);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->gravity, 0);
    EXPECT_EQ(first->rampMode, 1);
    // Frees the slot without clearing it, so the next text finds the old gravity of 0 and ramp
    // mode of 1 there.
    textParticles->count = 0;
    PARTICLE_T* rising = spawnRisingText(u"b", 0xFF123456, 1, 1, 1, 1, nullptr);
    // The same address proves the slot was reused; without that the checks below would say nothing
    // about stale fields.
    ASSERT_EQ(rising, first);
    EXPECT_EQ(rising->gravity, 1.0f);
    EXPECT_EQ(rising->vy, -75);
    EXPECT_EQ(rising->rampMode, 0);
    EXPECT_EQ(rising->deathColour, 0x00123456u);
}

// Points are indexed by row, column, then x or y, as fractions of the screen. Exact 0 and 1 on the
// border leave no gap at the edges, and strictly rising values keep neighbouring cells from
// folding over each other.
TEST_F(FxTest, TheBreakupGridKeepsItsBorderAndStaysOrdered)
{
    for (int c = 0; c < 9; ++c) {
        EXPECT_EQ(breakupGrid[0][c][1], 0.0f);
        EXPECT_EQ(breakupGrid[6][c][1], 1.0f);
        EXPECT_EQ(breakupGrid[0][c][0], static_cast<float>(c) / 8);
    }
    for (int r = 0; r < 7; ++r) {
        EXPECT_EQ(breakupGrid[r][0][0], 0.0f);
        EXPECT_EQ(breakupGrid[r][8][0], 1.0f);
        for (int c = 1; c < 9; ++c)
            EXPECT_GT(breakupGrid[r][c][0], breakupGrid[r][c - 1][0]);
    }
    for (int c = 0; c < 9; ++c)
        for (int r = 1; r < 7; ++r)
            EXPECT_GT(breakupGrid[r][c][1], breakupGrid[r - 1][c][1]);
}

// An even grid makes cells of 100 x 100, so the impact lies exactly on a centre. The distance is
// then 0 and gives no direction to divide out; the piece must go straight up instead of getting
// NaN speeds.
TEST_F(FxTest, ABreakupPieceOnTheImpactPointFliesUp)
{
    for (int r = 0; r < 7; ++r)
        for (int c = 0; c < 9; ++c) {
            breakupGrid[r][c][0] = static_cast<float>(c) / 8;
            breakupGrid[r][c][1] = static_cast<float>(r) / 6;
        }
    // The first cell's centre is (50, 50).
    screenBreakup(snapshotSprite, 50, 50);
    PARTICLE* p = screenShards->particles[0];
    EXPECT_EQ(p->holdDelay, 0);
    EXPECT_EQ(p->vx, 0);
    EXPECT_EQ(p->vy, -512);
    EXPECT_FALSE(std::isnan(screenShards->particles[1]->vx));
}

// One piece of one triangle: the unit square's corners (-0.5, 0.5), (0.5, 0.5), (-0.5, -0.5).
std::unique_ptr<ShapeSet> oneTriangle(float ox, float oy)
{
    // Layout of the bytes: number of pieces, the piece's origin, its number of triangles, then x
    // and y of each corner.
    Bytes b;
    b.u16(1).f32(ox).f32(oy).u16(1);
    for (float v : {-0.5f, 0.5f, 0.5f, 0.5f, -0.5f, -0.5f})
        b.f32(v);
    ByteStream s(b);
    return std::unique_ptr<ShapeSet>(ShapeSet::read(s.buffer));
}

TEST_F(FxTest, ShatterImageMapsTheUnitSquareOntoTheDestinationAndSource)
{
    auto shape = oneTriangle(0, 0);
    ASSERT_NE(shape, nullptr);
    QMSprite* image = snapshotSprite; // any sprite: 512 x 512, u and v scale 1/512
    image->uScale = image->vScale = 1.0f / 512;
    // The destination rectangle is offset by the point: 100 + 10 and 200 + 20 give (110, 220).
    // Corner (-0.5, 0.5) scales by 64 x 32 to (-32, 16), and reads the source at u = 128 and v =
    // 256 + 64 = 320, each over 512.
    shatterImage(image, 100, 200, UIrect{10, 20, 64, 32}, UIrect{128, 256, 64, 64}, 0.5f, 1, shape.get());
    ASSERT_EQ(imageShards->count, 1u);
    auto* p = static_cast<PARTICLE_G*>(imageShards->particles[0]);
    EXPECT_EQ(p->x, 110);
    EXPECT_EQ(p->y, 220);
    EXPECT_EQ(p->holdDelay, 0.5f);
    EXPECT_EQ(p->sprite, image);
    EXPECT_EQ(p->corners[0][0], -32);
    EXPECT_EQ(p->corners[0][1], 16);
    EXPECT_FLOAT_EQ(p->uvs[0][0], 128.0f / 512);
    EXPECT_FLOAT_EQ(p->uvs[0][1], (256.0f + 64) / 512);
    EXPECT_FLOAT_EQ(p->uvs[1][0], 192.0f / 512);
    // An origin y up moves the piece up the screen.
    imageShards->count = 0;
    auto raised = oneTriangle(0, 0.25f);
    shatterImage(image, 100, 200, UIrect{10, 20, 64, 32}, UIrect{128, 256, 64, 64}, 0, 1, raised.get());
    // 220 - 0.25 x 32 = 212.
    EXPECT_EQ(imageShards->particles[0]->y, 212);
}

TEST_F(FxTest, ShatterImageSkipsTheRestOfAPieceWhenFull)
{
    auto shape = oneTriangle(0, 0);
    leaveFree(imageShards, 0);
    shatterImage(snapshotSprite, 0, 0, UIrect{0, 0, 10, 10}, UIrect{0, 0, 10, 10}, 0, 1, shape.get());
    EXPECT_EQ(imageShards->count, imageShards->capacity);
}

// A null shape and a shape without pieces both give nullptr; a usable one returns the pool that
// was filled.
TEST_F(FxTest, SquaresNeedASquareShape)
{
    EXPECT_EQ(shatterImageSquares(snapshotSprite, 0, 0, UIrect{0, 0, 10, 10}, UIrect{0, 0, 10, 10}, 0, 1), nullptr);
    ShapeSet empty;
    squareShape = &empty;
    EXPECT_EQ(shatterImageSquares(snapshotSprite, 0, 0, UIrect{0, 0, 10, 10}, UIrect{0, 0, 10, 10}, 0, 1), nullptr);
    auto shape = oneTriangle(0.25f, 0);
    squareShape = shape.get();
    EXPECT_EQ(shatterImageSquares(snapshotSprite, 0, 0, UIrect{0, 0, 10, 10}, UIrect{0, 0, 10, 10}, 0, -1),
              imageShards);
    // The origin lies right of the centre, but the last argument of -1 turns the flight round, to
    // the left.
    EXPECT_EQ(imageShards->particles[0]->vx, -200);
    EXPECT_EQ(imageShards->particles[0]->vy, 0);
    EXPECT_EQ(imageShards->particles[0]->spin, 4);
    // The global only borrows the shape, which is destroyed when this test returns.
    squareShape = nullptr;
}

TEST_F(FxTest, SparkleBlueWrapsForWideSpreads)
{
    // With spread 4 the size factor can pass 1, and blue keeps only its low byte.
    bool wrapped = false;
    // The size is random, so up to 200 sparkles are tried until one passes 1. A factor of 1.2
    // gives 306, whose low byte is 50.
    for (int i = 0; i < 200 && !wrapped; ++i) {
        sparkleParticles->count = 0;
        PARTICLE* p = spawnSparkle(sparkleParticles, 100, 100, 4);
        // Recovers the size factor from the death size, as the particle does not keep it by
        // itself.
        float s = (p->deathSize / 1.5f);
        if (s * 255 > 256) {
            EXPECT_EQ(p->birthColour & 0xFF, static_cast<uint32_t>(static_cast<int>(255 * s)) & 0xFF);
            wrapped = true;
        }
    }
    EXPECT_TRUE(wrapped);
}

} // namespace
