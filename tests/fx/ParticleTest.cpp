/*
 * Drives the particle managers by hand and checks what they do to their particles. A test takes
 * particles from a manager, sets their fields directly, steps the manager with update and then
 * reads the fields, the count or the calls a recorder caught from draw. The live particles fill
 * the first count places of the manager's array and the spare ones stay behind them for reuse,
 * which is what the take and removal tests rest on. The colour ramps and the atlas cell choice are
 * plain functions of life, so tables check them without a running manager.
 */
#include "FxTestKit.h"

#include <cmath>
#include <memory>
#include <typeinfo>
#include <vector>

namespace {

// A white particle at rest at (100, 100) whose size and colour are the same at birth and death, so
// a test sees just the change it sets up itself. With rate 0 the life does not fall and the
// particle stays for as long as the test runs.
PARTICLE* still(ParticleMgr& m, float life = 1.0f, float rate = 1.0f)
{
    // The result is used without a check, so the caller must leave a free place in the manager.
    PARTICLE* p = m.take(1);
    p->x = p->trailX = 100;
    p->y = p->trailY = 100;
    p->vx = p->vy = 0;
    p->gravity = 0;
    p->drag = 0;
    p->life = life;
    p->decayRate = rate;
    p->birthSize = p->deathSize = 8;
    p->birthColour = p->deathColour = 0xFFFFFFFF;
    return p;
}

// Each manager makes its particle objects, of its own kind, in its first
// update, all of them at once; the later updates make none.
struct CreationCase {
    const char* name;
    ParticleMgr* (*make)();
    bool (*isItsKind)(const PARTICLE*);
};

// googletest finds this by argument-dependent lookup and prints the name of a failing case instead
// of its raw bytes.
void PrintTo(const CreationCase& c, std::ostream* os) { *os << c.name; }

template <class P>
bool isA(const PARTICLE* p)
{
    // Compares the exact dynamic type, so a PARTICLE_I does not pass as a plain PARTICLE. The null
    // test comes first because typeid of a dereferenced null pointer throws.
    return p && typeid(*p) == typeid(P);
}

class ParticleCreation : public ::testing::TestWithParam<CreationCase> {};

TEST_P(ParticleCreation, TheFirstUpdateMakesEveryParticleOfTheManagersKind)
{
    std::unique_ptr<ParticleMgr> m(GetParam().make());
    ASSERT_EQ(m->capacity, 4u);
    for (unsigned i = 0; i < m->capacity; ++i)
        EXPECT_EQ(m->particles[i], nullptr) << i;
    // A step of no time with no live particles is enough, so creation depends on the call alone.
    m->update(0);
    std::vector<PARTICLE*> made(m->particles, m->particles + m->capacity);
    for (PARTICLE* p : made)
        EXPECT_TRUE(GetParam().isItsKind(p));
    // The same pointers in the same order show that nothing was made anew or moved.
    m->update(0.016f);
    EXPECT_EQ(std::vector<PARTICLE*>(m->particles, m->particles + m->capacity), made);
}

// Most lambdas spell out their return type: without it they would return the derived pointer and
// could not convert to the make function pointer. The names become part of the test names, so they
// keep to letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Managers, ParticleCreation,
    ::testing::Values(
        CreationCase{"plain", [] { return new ParticleMgr(4); }, isA<PARTICLE>},
        CreationCase{"image", []() -> ParticleMgr* { return new ParticleMgrI(4, nullptr, nullptr); }, isA<PARTICLE_I>},
        CreationCase{"atlas", []() -> ParticleMgr* { return new ParticleMgrVolcano(4, nullptr); }, isA<PARTICLE_I>},
        CreationCase{"triangle", []() -> ParticleMgr* { return new ParticleMgrG(4, nullptr); }, isA<PARTICLE_G>},
        CreationCase{"triangle_own_picture", []() -> ParticleMgr* { return new ParticleMgrG2(4, nullptr); },
                     isA<PARTICLE_G>},
        CreationCase{"text", []() -> ParticleMgr* { return new ParticleMgrT(4, nullptr); }, isA<PARTICLE_T>}),
    [](const auto& info) { return std::string(info.param.name); });

// The argument says how many places must be free, not how many are taken. With capacity 3 the
// count goes 1, 2, is refused at take(2) with one place left, and reaches 3 with take(1).
TEST(ParticleTake, AsksForHeadroomButReservesOne)
{
    // No update has run, so take has to provide the objects for the empty places itself.
    ParticleMgrI m(3, nullptr, nullptr);
    ASSERT_NE(m.take(1), nullptr);
    ASSERT_NE(m.take(2), nullptr); // two fit: it takes one
    EXPECT_EQ(m.count, 2u);
    EXPECT_EQ(m.take(2), nullptr); // one free place left
    EXPECT_NE(m.take(1), nullptr);
    EXPECT_EQ(m.take(0), nullptr); // full: nothing, not past the end
    EXPECT_EQ(m.count, 3u);
}

TEST(ParticleTake, ClearsTheDelaysAndHandsOverThePicture)
{
    // A made-up address that is only compared, so this test must not draw.
    QMSprite* sheet = reinterpret_cast<QMSprite*>(0x10);
    UIrect cell{1, 2, 3, 4};
    ParticleMgrI m(1, sheet, &cell);
    PARTICLE* p = m.take(1);
    p->startDelay = 3;
    p->holdDelay = 3;
    p->rampMode = 1;
    p->gravity = 7;
    // Gives the place back without touching the object, so the next take returns the same one with
    // its old values still in it.
    m.count = 0;
    auto* q = static_cast<PARTICLE_I*>(m.take(1));
    ASSERT_EQ(q, p);
    EXPECT_EQ(q->startDelay, 0);
    EXPECT_EQ(q->holdDelay, 0);
    EXPECT_EQ(q->rampMode, 0);
    EXPECT_EQ(q->gravity, 7); // kept: spawners set what matters to them
    EXPECT_EQ(q->sprite, sheet);
    EXPECT_EQ(q->srcRect.w, 3);
}

TEST(ParticleUpdate, StartDelayHidesAndFreezesHoldDelayShowsFrozen)
{
    FxRecorder g;
    ParticleMgrI m(2, nullptr, nullptr);
    PARTICLE* a = still(m);
    a->startDelay = 0.05f;
    a->vx = 100;
    PARTICLE* b = still(m);
    b->holdDelay = 0.05f;
    b->vx = 100;
    // 0.016 of the 0.05 s has passed, so both delays are still running and neither particle moves
    // or ages.
    m.update(0.016f);
    EXPECT_EQ(a->x, 100);
    EXPECT_EQ(a->life, 1);
    EXPECT_EQ(b->x, 100);
    EXPECT_EQ(b->life, 1);
    m.draw(&g);
    EXPECT_EQ(g.count("drawSpritePointsSubColour"), 1); // only the held one
    // Five updates make 0.08 s in all, past both delays, and a life of 1 falling at rate 1 has not
    // run out by then.
    for (int i = 0; i < 4; ++i)
        m.update(0.016f);
    EXPECT_GT(a->x, 100);
    EXPECT_GT(b->x, 100);
}

TEST(ParticleUpdate, LifeExactlyZeroLivesOneMoreUpdateAndRemovalSwapsWithTheLast)
{
    ParticleMgrI m(3, nullptr, nullptr);
    PARTICLE* a = still(m, 0.0f);
    PARTICLE* b = still(m, 1.0f, 0.0f);
    PARTICLE* c = still(m, 1.0f, 0.0f);
    // No time passes, so the first life stays at exactly 0, which does not count as dead. The next
    // step takes it to -0.016 and removes it.
    m.update(0.0f);
    EXPECT_EQ(m.count, 3u);
    m.update(0.016f);
    ASSERT_EQ(m.count, 2u);
    EXPECT_EQ(m.particles[0], c);
    EXPECT_EQ(m.particles[1], b);
    EXPECT_EQ(m.particles[2], a); // free again, ready for the next take
}

TEST(ParticleUpdate, GravityAndDragSettleTowardsTheirBalance)
{
    ParticleMgrI m(1, nullptr, nullptr);
    // Rate 0 keeps the particle alive through the 16 s the loop covers.
    PARTICLE* p = still(m, 1.0f, 0.0f);
    p->gravity = 1;
    p->drag = 2;
    for (int i = 0; i < 1000; ++i)
        m.update(0.016f);
    // 10 g / drag, less what the discrete 16 ms step loses.
    EXPECT_NEAR(p->vy, 5.0f, 0.2f);
}

struct FrameCase {
    float life;
    float x, y;
};

class AtlasFrames : public ::testing::TestWithParam<FrameCase> {};

// The cells are 32 wide and four to a row, so frame 9 lies at (32, 64). All six cases fit the size
// of 8 - 23 x (1 - life), truncated: life 0.5 gives 3.5, so frame 3 at (96, 0).
TEST_P(AtlasFrames, LifePicksTheCell)
{
    UIrect r = ParticleMgrVolcano::frameRect(GetParam().life);
    EXPECT_EQ(r.x, GetParam().x);
    EXPECT_EQ(r.y, GetParam().y);
    EXPECT_EQ(r.w, 32);
    EXPECT_EQ(r.h, 32);
}

// Life 1 is frame 8; the frames run down to 0 and then up to 15 at life 0.
INSTANTIATE_TEST_SUITE_P(Table, AtlasFrames,
                         ::testing::Values(FrameCase{1.0f, 0, 64}, FrameCase{0.75f, 64, 0}, FrameCase{0.68f, 0, 0},
                                           FrameCase{0.5f, 96, 0}, FrameCase{0.25f, 32, 64}, FrameCase{0.0f, 96, 96}));

TEST(ParticleUpdate, TheAtlasFollowsTheLifeAfterEachStep)
{
    ParticleMgrVolcano m(1, nullptr);
    PARTICLE* p = still(m, 0.5f, 1.0f);
    // Life falls from 0.5 to 0, which is frame 15 at (96, 96). Choosing the cell before ageing
    // would leave it at (96, 0).
    m.update(0.5f);
    EXPECT_EQ(static_cast<PARTICLE_I*>(p)->srcRect.x, 96);
    EXPECT_EQ(static_cast<PARTICLE_I*>(p)->srcRect.y, 96);
}

// A particle shows the cell it was taken with until it first ages: a start
// delay that runs out within the step and a hold both leave it alone.
TEST(ParticleUpdate, TheAtlasWaitsForTheDelaysToPass)
{
    ParticleMgrVolcano m(3, nullptr);
    // Life 1 that does not fall: frame 8, at (0, 64), once the cell follows it.
    auto* waiting = static_cast<PARTICLE_I*>(still(m, 1.0f, 0.0f));
    waiting->startDelay = 0.01f;
    auto* held = static_cast<PARTICLE_I*>(still(m, 1.0f, 0.0f));
    held->holdDelay = 0.05f;
    auto* ageing = static_cast<PARTICLE_I*>(still(m, 1.0f, 0.0f));
    // The step outlasts the start delay of 0.01 but not the hold of 0.05. The third particle has
    // no delay and changes cell at once.
    m.update(0.016f);
    for (const PARTICLE_I* p : {waiting, held}) {
        EXPECT_EQ(p->srcRect.x, 0);
        EXPECT_EQ(p->srcRect.y, 0);
    }
    EXPECT_EQ(ageing->srcRect.y, 64);
    for (int i = 0; i < 4; ++i)
        m.update(0.016f);
    for (const PARTICLE_I* p : {waiting, held})
        EXPECT_EQ(p->srcRect.y, 64);
}

struct RampCase {
    const char* name;
    int mode; // -1 quad, 0 or 1 text
    float life;
    uint32_t expected;
};

class ColourRamps : public ::testing::TestWithParam<RampCase> {};

// Alpha and green fall from birth to death while red rises, so a swapped channel or a wrong sign
// shows. For quad_half, with t = 0.25, red is 255 - 63.75 = 191 (BF) and blue is 64 + 16 = 80
// (50).
TEST_P(ColourRamps, ChannelByChannel)
{
    PARTICLE p;
    p.birthColour = 0xFF00FF80;
    p.deathColour = 0x00FF0040;
    p.life = GetParam().life;
    // rampMode is an unsigned byte, so the -1 that selects the quad function is not stored in it.
    p.rampMode = static_cast<uint8_t>(GetParam().mode < 0 ? 0 : GetParam().mode);
    uint32_t c = GetParam().mode < 0 ? particleColour(p) : textParticleColour(p);
    EXPECT_EQ(c, GetParam().expected) << std::hex << c;
}

INSTANTIATE_TEST_SUITE_P(
    Table, ColourRamps,
    ::testing::Values(RampCase{"quad_birth", -1, 1.0f, 0xFF00FF80}, RampCase{"quad_death", -1, 0.0f, 0x00FF0040},
                      // t = life squared = 0.25
                      RampCase{"quad_half", -1, 0.5f, 0x3FBF3F50},
                      // f = 1 - (1 - life)^2 = 0.75
                      RampCase{"text0_half", 0, 0.5f, 0xBF3FBF70}, RampCase{"text1_birth", 1, 1.0f, 0xFF00FF80},
                      RampCase{"text1_mid", 1, 0.5f, 0x00FF0040}, RampCase{"text1_death", 1, 0.0f, 0xFF00FF80},
                      // F = 0.5: halfway, with channels going down as well as up
                      RampCase{"text1_quarter", 1, 0.75f, 0x7F7F7F60}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(QuadDraw, CornersTurnWithTheAngleAndTheBlendIsForcedThenReleased)
{
    FxRecorder g;
    ParticleMgrI m(1, nullptr, nullptr);
    m.blendFlag = 2;
    PARTICLE* p = still(m);
    // At life 1 the birth size counts, and it is half the side: the corners lie 10 from the centre
    // on each axis, the top-left one at (90, 90) before the turn.
    p->birthSize = 10;
    p->angle = static_cast<float>(M_PI / 2);
    m.draw(&g);
    auto quads = g.callsOf("drawSpritePointsSubColour");
    ASSERT_EQ(quads.size(), 1u);
    // Turned a quarter: the top-left corner moves to the bottom-left.
    EXPECT_NEAR(quads[0].args[0], 90, 1e-4);
    EXPECT_NEAR(quads[0].args[1], 110, 1e-4);
    // The first request is the manager's blendFlag 2 together with 0x10. The order matters, since
    // the last request is what later drawing is left with.
    EXPECT_EQ(g.blendRequests, (std::vector<int>{0x12, 0x10, 8}));
}

TEST(TextParticles, KeepThirtyTwoUnits)
{
    PARTICLE_T p;
    std::u16string longText(40, u'x');
    p.setText(longText.c_str(), nullptr);
    // Building the string from p.text relies on a terminating zero after the 32 units kept.
    EXPECT_EQ(std::u16string(p.text), std::u16string(32, u'x'));
    EXPECT_EQ(p.textWidth, 0);
}

} // namespace
