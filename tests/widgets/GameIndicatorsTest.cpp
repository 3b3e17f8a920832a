// The tutorials' indicators, the game indicators and the meters, and how the
// installer places them on the project's layout.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "ProjectLayout.h"
#include "puzzle/BoardFx.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "puzzle/Tile.h"
#include "puzzle/TilePicture.h"
#include "render/QMFont.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "ui/UIwidgetS.h"
#include "widgets/GameIndicators.h"
#include "widgets/Installer.h"
#include "widgets/TutorialWidgets.h"
#include "widgets/WidgetSlots.h"

using namespace uires;

namespace {

// Counts every sound whatever its kind, volume or place, so a test sees only how many were played.
struct SoundCountingFx : BoardFx {
    int sounds = 0;
    void sound(Sfx, float, float) override { ++sounds; }
};

// The indicators read the level, the hooks and the resources from globals, so the level state is
// reset both before and after each test. On the way down the widgets are removed first, while the
// resources they were installed on are still set, and the pointer to fx is cleared before fx
// itself is destroyed.
class Indicators : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources = loadProjectUi();
        ASSERT_NE(resources, nullptr) << "the sample UI file is built with the tests";
        uiResources = resources.get();
        setBoardFx(&fx);
        LevelState::resetToStart();
    }
    void TearDown() override
    {
        removeGameWidgets();
        indicatorHooks = {};
        freeTilePictureRegistry();
        LevelState::resetToStart();
        currentGameManager = nullptr;
        setBoardFx(nullptr);
        uiGlobalAlpha = 256;
        uiResources = nullptr;
    }
    // ms is the length of one step and not the total: run(info, 16, 31) passes 496 ms.
    static void run(UIwidget& root, int ms, int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
            root.update(ms);
    }
    // A segment that is only partly filled counts as lit.
    static int litCount(const SegmentMeterW& m)
    {
        int n = 0;
        for (float s : m.segments)
            n += s > 0;
        return n;
    }
    SoundCountingFx fx;
    RecordingRenderer renderer;
    std::unique_ptr<UIResourceSet> resources;
};

TEST_F(Indicators, TutorialTextKeepsItsFadeForTheSameTextAndFadesInANewOneOverHalfASecond)
{
    TutInfoW info;
    char16_t first[] = u"Put this piece on its partner";
    info.setText(first, true);
    EXPECT_EQ(info.fade, 0);
    // The fade rises by 2 a second, so 100 ms gives 0.2.
    run(info, 100);
    EXPECT_NEAR(info.fade, 0.2f, 1e-6f);
    // This text lies at another address than first, so it is the characters that must be compared.
    // The icon flag is taken over even though the fade is kept.
    info.setText(u"Put this piece on its partner", false);
    EXPECT_NEAR(info.fade, 0.2f, 1e-6f) << "an equal text keeps its fade";
    EXPECT_FALSE(info.showIcon);
    // Writing over the caller's buffer would show through if only its address had been stored.
    first[0] = u'X';
    EXPECT_EQ(info.text, u"Put this piece on its partner") << "the text is a copy";

    info.setText(u"Launch it", true);
    EXPECT_EQ(info.fade, 0);
    EXPECT_EQ(info.flicker, 0);
    // 31 steps are 496 ms and a fade of 0.992. The next step would give 1.024, which is held at
    // exactly 1.
    run(info, 16, 31);
    EXPECT_LT(info.fade, 1.0f);
    run(info, 16);
    EXPECT_EQ(info.fade, 1.0f) << "faded in after 0.5 s";
    run(info, 1000, 3);
    EXPECT_GE(info.flicker, 0.0f);
    EXPECT_LE(info.flicker, 5.0f);
}

TEST_F(Indicators, TutorialBubbleWithoutTextDrawsOnlyItsArrow)
{
    TutInfoW info;
    info.setText(nullptr, true);
    renderer.clearCalls();
    info.draw(&renderer);
    EXPECT_EQ(renderer.count("drawSpriteCoordsColour"), 2) << "the jittered arrow, then the steady one";
    // The first arrow is moved at random, so only the second has a place that can be checked: 48
    // to 80 across, centred on x = 64.
    const std::vector<float> steady = renderer.callsOf("drawSpriteCoordsColour").at(1).args;
    EXPECT_FLOAT_EQ(steady[0], 64 - 16);
    EXPECT_FLOAT_EQ(steady[1], 128 - 40);
    EXPECT_FLOAT_EQ(steady[2] - steady[0], 32);
}

TEST_F(Indicators, ANeonArrowPointingRightHasItsPicturesBottomOnTheRight)
{
    UIwidget spot(UIrect{100, 100, 64, 32});
    auto* arrow = new NeonArrowW(&spot);
    arrow->direction = Vec2{1, 0};
    // A step of 0 ms updates the arrow without moving its phase on from 0, which the expected
    // centre depends on.
    run(spot, 0);
    arrow->draw(&renderer);
    const std::vector<float> a = renderer.callsOf("drawSpritePointsSubColour").at(0).args;
    // Corners in source order: top-left, top-right, bottom-left, bottom-right.
    // At phase 0 the arrow stands 24 pixels out along its direction.
    const float cx = 100 + 32 + 24, cy = 100 + 16;
    // The centre is (156, 116). The picture's y axis runs to the right and its x axis down the
    // screen, so its 32 x 64 becomes 64 high and 32 wide: 140 to 172 across and 84 to 148 down.
    EXPECT_FLOAT_EQ(a[0], cx - 16);
    EXPECT_FLOAT_EQ(a[1], cy - 32);
    EXPECT_FLOAT_EQ(a[2], cx - 16);
    EXPECT_FLOAT_EQ(a[3], cy + 32);
    EXPECT_FLOAT_EQ(a[4], cx + 16) << "the picture's bottom edge faces right";
    EXPECT_FLOAT_EQ(a[6], cx + 16);
    EXPECT_FLOAT_EQ(a[7], cy + 32);
}

TEST_F(Indicators, AStarPlaysItsSoundOnceAndHidesAtScaleZero)
{
    UIwidgetS group(UIrect{0, 0, 60, 60});
    auto* star = new StatsStarW(&group);
    group.setVisible(false);
    star->setLit(true);
    // Lighting a star that is already lit must change nothing, or a caller that sets it every
    // frame would repeat the sound.
    star->setLit(true);
    EXPECT_EQ(fx.sounds, 1);
    EXPECT_TRUE(group.isVisible());
    run(group, 250);
    EXPECT_LT(group.scale, 1.0f) << "still growing";
    // Makes 1.25 s since the lighting, past the second the star needs to come to rest.
    run(group, 250, 4);
    EXPECT_FLOAT_EQ(group.scale, 1.0f) << "at rest a second after lighting";
    // Putting the star out hides its group at once and sets the scale to 0, so the next lighting
    // grows from nothing and plays its sound again.
    star->setLit(false);
    EXPECT_FALSE(group.isVisible());
    EXPECT_EQ(group.scale, 0);
    star->setLit(true);
    EXPECT_EQ(fx.sounds, 2);
}

TEST_F(Indicators, TheTimeMeterShowsTheTimeLeftAndItsLastSegmentWhileTheLevelGoesOn)
{
    UIwidget spot(UIrect{20, 200, 32, 200});
    auto* meter = new TimeMeterW(&spot);
    LevelDef fruit(u"f", 1, BoardMode::kFruit, 0, 1, 6, 72, 36);
    // A mode whose game registered its own check: here, while pushes are left.
    constexpr int kOwnCheck = 0x7100;
    LevelDef firework(u"r", 0, kOwnCheck, 0, 1, 6, 72, 36);
    // Static, so that the check below can read it without a capture.
    static int pushes = 0;
    ASSERT_TRUE(TimeMeterW::setGoesOn(kOwnCheck, [] { return pushes != 0; }));
    const struct {
        LevelDef* level;
        float limit, left;
        int pushesLeft;
        int lit;
    } cases[] = {
        {nullptr, 300, 100, -1, 0}, {&fruit, 300, 0.5f, -1, 1}, {&fruit, 300, 149, -1, 15}, {&fruit, 300, 0, -1, 0},
        {&fruit, 300, 400, -1, 30}, {&fruit, 0, 10, -1, 30},    {&fruit, 300, -50, -1, 0},  {&firework, 300, 0, -1, 1},
        {&firework, 300, 0, 2, 1},  {&firework, 300, 0, 0, 0},  {&firework, 300, 29, 0, 3},
    };
    for (const auto& c : cases) {
        LevelState::level = c.level;
        if (c.level)
            c.level->timeLimit = c.limit;
        LevelState::timeLeft = c.left;
        pushes = c.pushesLeft;
        run(spot, 1000);
        EXPECT_EQ(litCount(*meter), c.lit) << c.limit << " " << c.left << " " << c.pushesLeft;
    }
    // The levels are local to this test, so the global pointer must be cleared before they go; the
    // registered check is dropped too, or it would stay for later tests.
    LevelState::level = nullptr;
    TimeMeterW::forgetGoesOn();
}

TEST_F(Indicators, TheCoinsFrameStaysOnItsSheet)
{
    EXPECT_EQ(MinigameCoinW::frame(0.0f), 0);
    // The sheet has eight frames: 0.99 x 8 = 7.92 is frame 7. A phase of exactly 1 would give 8,
    // one past the last, and is held at 7.
    EXPECT_EQ(MinigameCoinW::frame(0.99f), 7);
    EXPECT_EQ(MinigameCoinW::frame(1.0f), 7);
    UIwidget spot(UIrect{208, 110, 64, 64});
    auto* coin = new MinigameCoinW(&spot);
    // 200 steps are 3.2 s, and the phase must stay below 1 after every one of them.
    for (int i = 0; i < 200; ++i) {
        run(spot, 16);
        ASSERT_LT(coin->phase, 1.0f);
    }
    coin->draw(&renderer);
    EXPECT_EQ(renderer.count("drawSpriteCoordsColour"), 2) << "its shadow and the coin";
}

TEST_F(Indicators, TheInstallerFillsTheIndicatorSlotsAndRemovalEmptiesThem)
{
    std::string error;
    ASSERT_TRUE(installGameWidgets(&error)) << error;
    const int starIds[3] = {wid::W_RESULTS_STAR_0, wid::W_RESULTS_STAR_1, wid::W_RESULTS_STAR_2};
    for (int i = 0; i < 3; ++i) {
        ASSERT_NE(resultStars[i], nullptr);
        EXPECT_EQ(resultStars[i]->parent->resourceId, starIds[i]);
    }
    ASSERT_NE(tutorialInfo, nullptr);
    EXPECT_EQ(tutorialInfo->parent, nullptr) << "free-standing until a tutorial attaches it";
    EXPECT_FLOAT_EQ(tutorialInfo->w, 128);
    ASSERT_NE(tutorialArrow, nullptr);
    EXPECT_EQ(tutorialArrow->parent, resources->widgetTrees.get(tree::TREE_TUTORIAL_ARROW));
    EXPECT_EQ(tutorialArrow->direction.y, -1);
    // dynamic_cast gives null both for an empty placeholder and for a widget of another type, so
    // one check covers both.
    auto* down =
        dynamic_cast<NeonArrowW*>(resources->findWidget(tree::TREE_NEON_ARROWS_DOWN, wid::W_NEON_DOWN_2)->firstChild);
    ASSERT_NE(down, nullptr);
    EXPECT_EQ(down->direction.y, 1) << "pointing down";
    EXPECT_NE(
        dynamic_cast<SegmentMeterW*>(resources->findWidget(tree::TREE_HUD_LEVEL, wid::W_HUD_TIME_METER)->firstChild),
        nullptr);
    EXPECT_NE(
        dynamic_cast<MinigameCoinW*>(resources->findWidget(tree::TREE_AWARD_POPUP, wid::W_AWARD_COIN)->firstChild),
        nullptr);

    // A tutorial's bubble leaves whatever it was attached to.
    UIwidget host(UIrect{0, 0, 800, 600});
    // The bubble belongs to no layout tree, so removal has to take it out of whichever parent it
    // has at that moment; otherwise host would keep it as a child after its slot is emptied.
    host.addChild(tutorialInfo);
    removeGameWidgets();
    EXPECT_EQ(host.firstChild, nullptr);
    for (StatsStarW* s : resultStars)
        EXPECT_EQ(s, nullptr);
    EXPECT_EQ(tutorialInfo, nullptr);
    EXPECT_EQ(tutorialArrow, nullptr);
}

} // namespace
