/*
 * Checks firework fragments from launch to burst, their removal past the screen edges and their
 * mirrored drawing below a horizon. The fixture puts one 40-point shape in every shape slot and
 * answers the voice hook itself, so a burst gives the same number of pieces whichever slot it
 * takes, and its sound can be counted. The tests push fragments into the global pools, step or
 * draw those pools directly without any effect layer, and then read the pool counts, the voice and
 * the calls recorded by the test renderer.
 */
#include "FxTestKit.h"

#include <memory>

#include "audio/QMActiveWave.h"
#include "fx/Fireworks.h"

namespace {

class FireworkTest : public FxTest {
protected:
    void SetUp() override
    {
        FxTest::SetUp();
        for (PMgr2D* p : pools())
            p->count = 0;
        shape.count = 40;
        shape.points = new float[40][2]();
        for (int i = 0; i < 40; ++i) {
            // The points form a grid of 5 columns and 8 rows around the origin: point 7 is column
            // 2, row 1, at (0, -0.375).
            shape.points[i][0] = static_cast<float>(i % 5) / 5.0f - 0.4f;
            shape.points[i][1] = static_cast<float>(i / 5) / 8.0f - 0.5f;
        }
        for (auto& s : fireworkShapes)
            s = &shape;
        fireworkShapeCount = 24;
        fxHooks().playVoice = [this](QMWave*, bool, float, float) -> QMActiveWave* {
            ++voicesAsked;
            return giveVoice ? &voice : nullptr;
        };
    }
    void TearDown() override
    {
        // The slots point at a member of this fixture, so they must be emptied before it is
        // destroyed.
        for (auto& s : fireworkShapes)
            s = nullptr;
        fireworkShapeCount = 0;
        for (PMgr2D* p : pools())
            p->count = 0;
        FxTest::TearDown();
    }
    static std::vector<PMgr2D*> pools()
    {
        return {rocketSparks, rocketSparkLines, fireworkFragments, fireworkLines, fireworkSparkles};
    }
    Fragment2D* launch(float life)
    {
        Fragment2D* f =
            fireworkFragments->push(nullptr, UIrect{0, 0, 32, 32}, 400, 300, 0, -100, 0xFFFF8040, 0, 8, life, 0.01f);
        // Without this mark the fragment would be an ordinary piece; the tests vary only the life,
        // which decides whether the burst time of 0.25 is crossed.
        f->burst = 1;
        return f;
    }

    FireworkShape shape;
    QMActiveWave voice;
    bool giveVoice = true;
    int voicesAsked = 0;
};

TEST_F(FireworkTest, AFragmentBurstsOnceAtItsBurstTimeIntoTheShape)
{
    launch(0.3f);
    fireworkFragments->update(0.016f); // 0.284 left
    EXPECT_EQ(fireworkFragments->count, 1);
    // The time left goes 0.268, 0.252, 0.236, so the burst falls in the last of these steps. The
    // 41 are the launched fragment, still alive, and its 40 pieces.
    for (int i = 0; i < 3; ++i)
        fireworkFragments->update(0.016f); // passes 0.25
    EXPECT_EQ(fireworkFragments->count, 41);
    EXPECT_EQ(fireworkSparkles->count, 20);
    // The pieces were reached in the same pass: they have already moved.
    EXPECT_NE(fireworkFragments->fragments[1].y, fireworkFragments->fragments[1].startY);
    EXPECT_GE(voicesAsked, 1);
    // The start delay is expected in whole thousands of frames, 3000 or more.
    EXPECT_EQ(voice.startDelayFrames % 1000, 0u);
    EXPECT_GE(voice.startDelayFrames, 3000u);
    // These steps take 0.16 s, so the launched fragment still has about 0.076 left and could burst
    // again if it did not remember the first time. Pieces may die meanwhile, hence the upper bound
    // only.
    for (int i = 0; i < 10; ++i)
        fireworkFragments->update(0.016f);
    EXPECT_LE(fireworkFragments->count, 41); // no second burst
}

TEST_F(FireworkTest, AFragmentBornBelowItsBurstTimeNeverBursts)
{
    // A burst needs the time left to cross 0.25 from above. Starting at 0.2 never does, and 20
    // steps of 0.016 make 0.32 s, long enough for the fragment to end.
    launch(0.2f);
    for (int i = 0; i < 20; ++i)
        fireworkFragments->update(0.016f);
    EXPECT_EQ(voicesAsked, 0);
    EXPECT_EQ(fireworkFragments->count, 0);
}

TEST_F(FireworkTest, ABurstThatDoesNotFitStillSoundsButMakesNoPieces)
{
    // The fillers live 10 s, so none of them ends and frees a place during the single update.
    while (fireworkFragments->count < fireworkFragments->capacity - 40)
        fireworkFragments->push(nullptr, UIrect{}, 400, 300, 0, 0, 0xFFFFFFFF, 0, 8, 10, 0);
    launch(0.26f); // 39 places left beside it
    int before = fireworkFragments->count;
    fireworkFragments->update(0.016f);
    EXPECT_GE(voicesAsked, 1);
    // With 39 places for 40 pieces the whole burst is dropped, sparkles included, instead of being
    // cut short.
    EXPECT_LE(fireworkFragments->count, before);
    EXPECT_EQ(fireworkSparkles->count, 0);
}

TEST_F(FireworkTest, AnEmptyShapeSlotMakesNoPiecesAndNoVoiceIsNoHarm)
{
    for (auto& s : fireworkShapes)
        s = nullptr;
    giveVoice = false;
    launch(0.26f);
    fireworkFragments->update(0.016f);
    EXPECT_GE(voicesAsked, 1);
    // Only the launched fragment remains: 0.26 - 0.016 = 0.244 crosses the burst time and asks for
    // a sound, but there is no shape to build from.
    EXPECT_EQ(fireworkFragments->count, 1);
    EXPECT_EQ(voice.startDelayFrames, 0u);
}

struct EdgeCase {
    const char* name;
    float x, y;
    bool kept;
};

class FragmentEdges : public FireworkTest, public ::testing::WithParamInterface<EdgeCase> {};

// The fragment's size is 10 on an 800 by 600 screen, so on the right the limit is 810: 809.8 stays
// and 810.5 goes.
TEST_P(FragmentEdges, RemovedOnlyBeyondItsSizePastAnEdge)
{
    // No gravity or motion to speak of: a 1e-6 s step.
    rocketSparks->push(nullptr, UIrect{}, GetParam().x, GetParam().y, 0, 0, 0xFFFFFFFF, 0, 10, 5, 0);
    rocketSparks->update(1e-6f);
    EXPECT_EQ(rocketSparks->count == 1, GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Table, FragmentEdges,
    ::testing::Values(EdgeCase{"top_inside", 400, -9.8f, true}, EdgeCase{"top_out", 400, -10.5f, false},
                      EdgeCase{"left_out", -10.5f, 300, false}, EdgeCase{"right_inside", 809.8f, 300, true},
                      EdgeCase{"right_out", 810.5f, 300, false}, EdgeCase{"bottom_out", 400, 610.5f, false}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(FireworkTest, StreakLinesAreMirroredOnlyWhenClearOfTheHorizon)
{
    // Both sizes start 20 above the horizon at 300. Size 5 is mirrored but 15 is not, although 15
    // is less than 20, so being clear takes more than one size of distance.
    for (float size : {5.0f, 15.0f}) {
        fireworkLines->count = 0;
        fireworkLines->push(nullptr, UIrect{}, 400, 280, 0, 0, 0xFFFFFFFF, 0, size, 1, 0);
        g.clearCalls();
        fireworkLines->drawReflectedRects(&g, 300, 0.5f);
        auto lines = g.callsOf("drawLineColour");
        if (size == 5.0f) {
            ASSERT_EQ(lines.size(), 2u);
            // The mirrored line lies half the distance below the horizon, 300 + 20 * 0.5 = 310,
            // and its alpha drops from 0xFF to 0x7F.
            EXPECT_EQ(lines[1].args[1], 310);
            EXPECT_EQ(lines[1].colour >> 24, 0x7Fu);
            EXPECT_EQ(g.count("drawSpriteCoordsColour"), 1);
        } else {
            EXPECT_EQ(lines.size(), 1u);
            EXPECT_EQ(g.count("drawSpriteCoordsColour"), 0);
        }
    }
}

TEST_F(FireworkTest, ReflectedTwinklesDrawTwoBatchesUnderTheirClipsAndKeepAlphaABytes)
{
    // One fragment below the horizon: its mirror factor passes 1.
    fireworkFragments->push(nullptr, UIrect{0, 0, 32, 32}, 400, 320, 0, 0, 0xFFFFFFFF, 0, 8, 0.75f, 0);
    g.clearCalls();
    fireworkFragments->drawReflected(&g, 300, 400);
    EXPECT_EQ(g.count("beginTriangles"), 2);
    auto tris = g.callsOf("triangleUVColours");
    // Each batch holds one quad of two triangles, so index 0 opens the first batch and index 2 the
    // second.
    ASSERT_EQ(tris.size(), 4u);
    EXPECT_LE(tris[2].colour >> 24, 255u);
    // A factor above 1 that wrapped round the alpha byte would make the second batch fainter than
    // the first.
    EXPECT_GE(tris[2].colour >> 24, tris[0].colour >> 24);
    // Each batch narrows the clip, so the full screen must be put back at the end.
    EXPECT_EQ(g.clipRect, (QMGraphics::ClipRect{0, 0, 800, 600}));
}

TEST_F(FireworkTest, ReflectedBatchesTakeThePictureOfTheFirstFragmentEvenWhileItWaits)
{
    std::unique_ptr<QMSprite> waiting(newSpriteFromPixels(32, 32, nullptr));
    std::unique_ptr<QMSprite> shown(newSpriteFromPixels(64, 64, nullptr));
    // The delay of 1 keeps this fragment waiting, yet as the first in the pool it lends its
    // picture to the whole batch.
    fireworkFragments->push(waiting.get(), UIrect{0, 0, 32, 32}, 400, 200, 0, 0, 0xFFFFFFFF, 1, 8, 1, 0);
    fireworkFragments->push(shown.get(), UIrect{0, 0, 32, 32}, 420, 200, 0, 0, 0xFFFFFFFF, 0, 8, 0.75f, 0);
    using Draw = void (PMgr_Expl2D::*)(QMGraphics*, float, float);
    for (Draw draw : {&PMgr_Expl2D::drawReflected, &PMgr_Expl2D::drawReflectedSparkles}) {
        g.clearCalls();
        (fireworkFragments->*draw)(&g, 300, 400);
        auto batches = g.callsOf("beginTriangles");
        ASSERT_EQ(batches.size(), 2u);
        for (const RecordedCall& b : batches) {
            EXPECT_EQ(b.sprite, waiting.get());
            EXPECT_EQ(b.args[0], 2); // the waiting fragment adds no quad
        }
    }
}

TEST_F(FireworkTest, ReflectionsStopAtTheScratchTable)
{
    for (int i = 0; i < 512; ++i) {
        Fragment2D* f = fireworkFragments->push(nullptr, UIrect{}, 400, 100, 1, 1, 0xFFFFFFFF, 0, 8, 1, 0);
        // The mark and a trail position away from x = 400 make 512 fragments ask for 1024 quads.
        f->burst = 1; // two quads each
        f->trailX = 390;
    }
    g.clearCalls();
    fireworkFragments->drawReflectedSparkles(&g, 300, 400);
    // The batch must stop at the table's size; a quad counts as two triangles.
    EXPECT_EQ(g.callsOf("beginTriangles").at(0).args[0], 2 * kReflectionQuads);
}

} // namespace
