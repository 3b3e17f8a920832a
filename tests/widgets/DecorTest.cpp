// The scenery widgets: pulsing buttons, torch glows, leaves, twinkles and
// lava, and how the installer places the leaves and the signs.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ProjectLayout.h"
#include "puzzle/GameManager.h"
#include "render/QMFont.h"
#include "render/QMSprite.h"
#include "support/FakeInput.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "widgets/DecorWidgets.h"
#include "widgets/Installer.h"
#include "widgets/PivotButtonW.h"
#include "widgets/WidgetSlots.h"

using namespace uires;

namespace {

// One scaling group of 48 x 48 at (100, 100) with a PulserW on it, and a pointer that each test
// moves on and off the group. The first update runs with the pointer outside, so every test starts
// unhovered at the beginning of a period. fx and input are declared before root, so they are
// destroyed after the widget tree; the global board effects pointer is cleared before any of them
// goes.
class Pulser : public ::testing::Test {
protected:
    void SetUp() override
    {
        setBoardFx(&fx);
        root = std::make_unique<UIwidget>(UIrect{0, 0, 800, 600});
        group = new UIwidgetS(UIrect{100, 100, 48, 48});
        group->addChild(new UIwidget(UIrect{0, 0, 48, 48}));
        root->addChild(group);
        // Scales from 1.0 to 1.25 and back over a period of 750 ms. group and pulser are plain
        // pointers into the tree that root holds, so neither may be used once root is gone.
        pulser = new PulserW(group, 1.0f, 1.25f, 750, 0);
        input.moveTo(0, 0);
        root->update(16);
    }
    void TearDown() override { setBoardFx(nullptr); }

    HoverCountingFx fx;
    FakeInput input;
    std::unique_ptr<UIwidget> root;
    UIwidgetS* group = nullptr;
    PulserW* pulser = nullptr;
};

TEST_F(Pulser, GrowsOverHalfThePeriodAndShrinksOverTheOtherWhileHovered)
{
    input.moveTo(120, 120);
    // Each ms is added to the ones before it. The expected scale eases out over a half period of
    // 375 ms: at 125 ms a third has passed, and 1 - (2/3)^2 = 5/9 of the 0.25 is reached; at 250
    // ms it is 1 - (1/3)^2 = 8/9. The second half mirrors the first, so 500 ms gives 8/9 again and
    // 750 ms gives 1.0. The last row runs into the next period.
    const struct {
        int ms;
        float scale;
    } cases[] = {{125, 1.0f + 0.25f * 5 / 9},
                 {125, 1.0f + 0.25f * 8 / 9},
                 {125, 1.25f},
                 {125, 1.0f + 0.25f * 8 / 9},
                 {250, 1.0f},
                 {125, 1.0f + 0.25f * 5 / 9}};
    for (const auto& c : cases) {
        root->update(c.ms);
        EXPECT_NEAR(group->scale, c.scale, 1e-5f) << "after " << pulser->time << " ms";
    }
    // The steps above cross from one period into the next, so this also shows that the sound
    // belongs to the pointer's arrival and not to the start of a pulse.
    EXPECT_EQ(fx.hover, 1) << "one sound while the pointer stays";
    // One update must see the pointer outside before it returns; without it the hover would count
    // as unbroken and no second sound would come.
    input.moveTo(0, 0);
    root->update(16);
    input.moveTo(120, 120);
    root->update(16);
    EXPECT_EQ(fx.hover, 2);
}

TEST_F(Pulser, ADisabledButtonShrinksBackAtItsRate)
{
    input.moveTo(120, 120);
    // Half of the 750 ms period in one step puts the scale at its peak, a known place to start
    // shrinking from.
    root->update(375);
    ASSERT_FLOAT_EQ(group->scale, 1.25f);
    group->setEnabled(false);
    // 16 ms / (750 ms / 1.25) x (1.25 x 0.25) a step: 30 steps to the minimum.
    root->update(16);
    EXPECT_NEAR(group->scale, 1.25f - 1.0f / 120, 1e-5f);
    // With the step above this makes 29, which leaves 1.25 - 29/120, about 1.008, so the scale
    // must still be above the minimum.
    for (int i = 0; i < 28; ++i)
        root->update(16);
    EXPECT_GT(group->scale, 1.0f);
    // The thirtieth step arrives at the minimum, give or take rounding. One more makes sure the
    // scale is held at exactly 1.0 and does not run below it, and the time is back at 0 for the
    // next hover.
    root->update(16);
    root->update(16);
    EXPECT_EQ(group->scale, 1.0f);
    EXPECT_EQ(pulser->time, 0);
}

TEST_F(Pulser, IsNeverDrawnNorHitNorCloned)
{
    EXPECT_FALSE(pulser->isVisible());
    EXPECT_FALSE(pulser->isEnabled());
    EXPECT_EQ(pulser->clone(), nullptr);
    // The point lies inside the group the pulser sits on, so a hit there has to go to some other
    // widget.
    EXPECT_NE(root->hitTestTopmost(UIpoint{120, 120}), pulser);
    // On a placeholder that is no scaling group it does nothing.
    UIwidget plain(UIrect{0, 0, 48, 48});
    // The pointer is moved inside the plain widget, so a pulser that went on working there would
    // be heard in the hover count.
    new PulserW(&plain, 1.0f, 1.25f, 750, 0);
    input.moveTo(10, 10);
    plain.update(16);
    EXPECT_EQ(fx.hover, 0);
}

TEST(Sparkle, PausesTwoToSevenSecondsThenQueuesOneGlowAFrame)
{
    UIwidget root(UIrect{0, 0, 800, 600});
    // The pause is drawn at random, so many sparkles are made to try both ends of the range: 2 is
    // allowed, 7 is not.
    for (int i = 0; i < 500; ++i) {
        SparkleW s(nullptr);
        ASSERT_GE(s.wait, 2.0f);
        ASSERT_LT(s.wait, 7.0f);
    }
    auto* spot = new UIwidget(UIrect{40, 40, 8, 8});
    root.addChild(spot);
    auto* sparkle = new SparkleW(spot);
    // The glow queue is shared by all sparkles and outlives them. Emptying it first keeps glows
    // queued elsewhere out of the counts below.
    drawQueuedGlows(nullptr);
    // Drawing comes before the update, so each draw happens while the pause still runs. The step
    // that ends the pause is let off the check.
    while (sparkle->wait > 0) {
        root.draw(nullptr);
        root.update(16);
        ASSERT_TRUE(sparkle->wait <= 0 || queuedGlowCount() == 0) << "nothing while it waits";
    }
    root.update(16);
    // Draw, count, empty, step: because the queue is emptied every frame, a count of 1 means one
    // new glow for this frame and not a sum over several.
    for (int frame = 0; frame < 3; ++frame) {
        root.draw(nullptr);
        EXPECT_EQ(queuedGlowCount(), 1);
        drawQueuedGlows(nullptr);
        root.update(16);
    }
    for (int i = 0; i < 70; ++i)
        root.update(16);
    // The 0.02 s of slack covers a new pause that has already lost one step of 16 ms.
    EXPECT_GE(sparkle->wait, 2.0f - 0.02f) << "a new pause after the twinkle";
    EXPECT_LT(sparkle->wait, 7.0f);
}

TEST(Sparkle, GlowsBeyondTheQueueAreDropped)
{
    UIwidget root(UIrect{0, 0, 800, 600});
    for (int i = 0; i < kMaxQueuedGlows + 50; ++i) {
        auto* s = new SparkleW(&root);
        // No pause left and the twinkle half way through, so every sparkle has a glow to queue in
        // the single draw below, 50 more than there is room for.
        s->wait = 0;
        s->t = 0.5f;
    }
    drawQueuedGlows(nullptr);
    root.draw(nullptr);
    EXPECT_EQ(queuedGlowCount(), kMaxQueuedGlows);
    drawQueuedGlows(nullptr);
    EXPECT_EQ(queuedGlowCount(), 0);
}

// Tests that need the project's pictures and widget trees. uiResources is global and points at the
// set this fixture owns, so it is cleared before the set is destroyed. The global alpha goes back
// to 256, which is full strength, since a test may leave it at 0.
class DecorOnLayout : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources = loadProjectUi();
        ASSERT_NE(resources, nullptr) << "the sample UI file is built with the tests";
        uiResources = resources.get();
    }
    void TearDown() override
    {
        // Runs while uiResources still points at the layout. Some tests have already removed the
        // widgets themselves, so this call must also work with nothing installed.
        removeGameWidgets();
        uiGlobalAlpha = 256;
        uiResources = nullptr;
    }
    RecordingRenderer renderer;
    std::unique_ptr<UIResourceSet> resources;
};

TEST_F(DecorOnLayout, TorchGlowBreathesAndFadesWithTheUi)
{
    UIwidget spot(UIrect{100, 100, 16, 16});
    auto* torch = new TorchW(&spot, 0xC0FF8040u);
    for (int i = 0; i < 1000; ++i) {
        spot.update(16);
        ASSERT_GE(torch->flicker, 0.0f);
        ASSERT_LE(torch->flicker, 1.0f);
    }
    // The top of the flicker range fixes the size at 1.1 times, so the quad can be worked out: the
    // centre is 100 + 8 = 108 and the half width 8 x 2 x 1.1 = 17.6, which gives edges at 90.4 and
    // 125.6.
    torch->flicker = 1;
    const struct {
        int global, alpha;
    } cases[] = {{256, 0xC0}, {128, 0x60}, {0, 0}};
    // The torch's own alpha is scaled by the global one out of 256: 0xC0 x 128 / 256 = 0x60. The
    // colour bits stay as they are, and at 0 one quad is still drawn, fully transparent.
    for (const auto& c : cases) {
        uiGlobalAlpha = c.global;
        renderer.clearCalls();
        torch->draw(&renderer);
        const std::vector<RecordedCall> quads = renderer.callsOf("drawSpriteCoordsColour");
        ASSERT_EQ(quads.size(), 1u);
        EXPECT_EQ(quads[0].colour, (static_cast<uint32_t>(c.alpha) << 24) | 0xFF8040u) << c.global;
        EXPECT_FLOAT_EQ(quads[0].args[0], 108 - 1.1f * 16) << "twice the size, breathing by a tenth";
        EXPECT_FLOAT_EQ(quads[0].args[2], 108 + 1.1f * 16);
    }
}

TEST_F(DecorOnLayout, LavaDriftsFiveTexelsASecondAndRepeats)
{
    UIwidget spot(UIrect{0, 460, 800, 140});
    auto* lava = new LavaW(&spot);
    spot.update(16);
    // About 0.01 goes off the scroll in each step, so 2000 steps take it round the range from 1 to
    // 2 some twenty times.
    for (int i = 0; i < 2000; ++i) {
        const float before = lava->scroll;
        spot.update(1000);
        ASSERT_GE(lava->scroll, 1.0f);
        ASSERT_LT(lava->scroll, 2.0f);
        // A step that wraps from near 1 to near 2 raises the scroll and is left out. A drift in
        // the wrong direction would still be caught, as its wrap would show a fall of about 0.99.
        if (lava->scroll < before) {
            ASSERT_NEAR(before - lava->scroll, 0.01f, 1e-4f);
        }
    }
    lava->draw(&renderer);
    const std::vector<float> a = renderer.callsOf("drawSpriteCoordsColour").at(0).args;
    EXPECT_FLOAT_EQ(a[6] - a[4], 1024) << "the texture repeats across the widget";
}

TEST_F(DecorOnLayout, LeavesAreFlippedFromTheirSourceAndTurnAboutTheirPivot)
{
    UIwidget spot(UIrect{0, 0, 120, 80});
    auto* picture = new UIwidgetI(UIrect{0, 0, 120, 80}, resources->images.get(img::IMG_LEAF), UIrect{10, 20, 30, 40});
    // The leaf takes its pivot from this child of the picture.
    picture->addChild(new UIwidget(UIrect{8, 8, 8, 8}));
    spot.addChild(picture);
    auto* leaf = new LeafW(&spot, -10, 10);
    // The leaf draws the picture itself, turned, so the still one must be hidden or both would
    // show.
    EXPECT_FALSE(picture->isVisible());
    // A phase of 0.25 is the low end of the swing and 0.75 the high end; 0.5 lies half way, at 0
    // degrees.
    leaf->phase = 0.25f;
    EXPECT_FLOAT_EQ(leaf->angle(), -10);
    leaf->phase = 0.75f;
    EXPECT_FLOAT_EQ(leaf->angle(), 10);
    leaf->phase = 0.5f;
    spot.update(16);
    spot.draw(&renderer);
    std::vector<float> a = renderer.callsOf("drawSpritePointsSubColour").at(0).args;
    EXPECT_FLOAT_EQ(a[0], 0); // no turn at the middle of the swing
    EXPECT_FLOAT_EQ(a[8], 10);
    EXPECT_FLOAT_EQ(a[10], 30);
    picture->imageFlags |= UIwidgetI::FlipH;
    renderer.clearCalls();
    spot.draw(&renderer);
    a = renderer.callsOf("drawSpritePointsSubColour").at(0).args;
    // The source starts at x = 10 and is 30 wide. Flipped, it starts from 10 + 30 = 40 and has a
    // width of -30; the corners on the screen stay where they were.
    EXPECT_FLOAT_EQ(a[8], 40) << "from the source's right edge";
    EXPECT_FLOAT_EQ(a[10], -30);
    // Turned by 90 degrees about the pivot (11, 11): the top-left corner swings below it.
    leaf->minAngle = 90;
    // With no range the angle is 90 at any phase. The corner (0, 0) lies at (-11, -11) from the
    // pivot, turns to (-11, 11) and so lands on (0, 22), with y growing downwards.
    leaf->range = 0;
    renderer.clearCalls();
    spot.draw(&renderer);
    a = renderer.callsOf("drawSpritePointsSubColour").at(0).args;
    EXPECT_NEAR(a[0], 0, 1e-4f);
    EXPECT_NEAR(a[1], 22, 1e-4f);
}

TEST_F(DecorOnLayout, InstalledLeavesArePackedAndOnlyTheFirstFiveSway)
{
    ASSERT_TRUE(installGameWidgets());
    UIwidget* rootA = resources->widgetTrees.get(tree::TREE_LEAVES_A);
    int leaves = 0;
    // A leaf's picture is known by its pivot child; the widgets the installer added have no
    // children and are not counted.
    for (UIwidget* c = rootA->firstChild; c; c = c->nextSibling)
        leaves += c->firstChild != nullptr;
    // Sized by the tree as it was before the leaves joined it.
    ASSERT_EQ(leafGroupA.size(), static_cast<size_t>(rootA->countDescendants() - leaves));
    ASSERT_GT(leaves, 5) << "the layout has a leaf past the fifth";
    // The leaves fill the front of the list without gaps and the rest is null, so a reader may
    // stop at the first null.
    for (size_t i = 0; i < leafGroupA.size(); ++i)
        EXPECT_EQ(leafGroupA[i] != nullptr, static_cast<int>(i) < leaves) << i;
    // The two groups differ only in the fourth leaf, -45 in A and 25 in B; they share their
    // speeds.
    const float minA[5] = {-55, 75, -45, -45, 65}, minB[5] = {-55, 75, -45, 25, 65};
    const float speeds[5] = {0.21f, 0.24f, 0.22f, 0.25f, 0.23f};
    for (int k = 0; k < 5; ++k) {
        EXPECT_EQ(leafGroupA[k]->minAngle, minA[k]);
        EXPECT_EQ(leafGroupB[k]->minAngle, minB[k]);
        EXPECT_EQ(leafGroupA[k]->range, 10);
        EXPECT_FLOAT_EQ(leafGroupA[k]->speed, speeds[k]);
        EXPECT_FLOAT_EQ(leafGroupB[k]->speed, speeds[k]);
    }
    LeafW* sixth = leafGroupA[5];
    // Each leaf is compared with its own angle before the updates, so the phase it was given at
    // the start does not matter.
    const float start = sixth->angle(), firstStart = leafGroupA[0]->angle();
    for (int i = 0; i < 100; ++i)
        rootA->update(16);
    EXPECT_EQ(sixth->angle(), start) << "a leaf past the fifth stands still";
    EXPECT_NE(leafGroupA[0]->angle(), firstStart);
    removeGameWidgets();
    EXPECT_TRUE(leafGroupA.empty());
    EXPECT_TRUE(leafGroupB.empty());
}

TEST_F(DecorOnLayout, SignsFillTheirSlotsInOrderAndLeaveThemEmptyOnRemoval)
{
    ASSERT_TRUE(installGameWidgets());
    // The order here is the order of the slots: signButtons[i] must hang on the placeholder with
    // ids[i].
    const int ids[8] = {wid::W_SIGN_SMOOTHIE, wid::W_SIGN_FIREWORK, wid::W_SIGN_TIKI, wid::W_SIGN_VOLCANO,
                        wid::W_SIGN_PROFILE,  wid::W_SIGN_OPTIONS,  wid::W_SIGN_QUIT, wid::W_MAP_EXTRAS};
    for (int i = 0; i < 8; ++i) {
        ASSERT_NE(signButtons[i], nullptr) << i;
        EXPECT_TRUE(signButtons[i]->usable());
        EXPECT_EQ(signButtons[i]->parent->resourceId, ids[i]) << i;
        EXPECT_EQ(signButtons[i]->minAngle, -10);
        EXPECT_EQ(signButtons[i]->angleRange, 20);
    }
    // This button is kept in no slot, so it can only be found through the tree, as the first child
    // of its placeholder.
    UIwidget* volcanoSign = resources->widgetTrees.findWidget(wid::W_MAP_VOLCANO);
    ASSERT_NE(volcanoSign->firstChild, nullptr);
    EXPECT_EQ(volcanoSign->firstChild->getType(), PivotButtonW::kType) << "a sign without a slot";
    EXPECT_EQ(resources->widgetTrees.findWidget(wid::W_LAVA)->firstChild->getType(), LavaW::kType);
    removeGameWidgets();
    for (PivotButtonW* s : signButtons)
        EXPECT_EQ(s, nullptr);
}

} // namespace
