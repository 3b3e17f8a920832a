// The tiki game's completion bar: how it fills, flashes and draws, and its
// registration, which builds it on the backdrop and dims the tower frame.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fx/FxHooks.h"
#include "games/GameFactory.h"
#include "games/tiki/TikiCompleteW.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetI.h"
#include "widgets/Installer.h"
#include "widgets/ProjectLayout.h"
#include "widgets/WidgetSlots.h"

using namespace uires;

namespace {

// Fixture that gives each test a freshly loaded project UI, published through the global
// uiResources. The unique_ptr owns it and the global only borrows it.
class TikiComplete : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources = loadProjectUi();
        ASSERT_NE(resources, nullptr) << "the sample UI file is built with the tests";
        uiResources = resources.get();
    }
    void TearDown() override
    {
        // Widgets go first, while the resource set is still alive: the unique_ptr frees it only
        // when the fixture is destroyed, after TearDown. Clearing uiResources keeps the global
        // from dangling past that.
        removeGameWidgets();
        resetWidgetState();
        resetFxHooks();
        uiResources = nullptr;
    }
    // Updates the parent rather than the bar, so the bar's time arrives through its parent.
    static void run(UIwidget& root, int ms, int steps = 1)
    {
        for (int i = 0; i < steps; ++i)
            root.update(ms);
    }
    RecordingRenderer renderer;
    std::unique_ptr<UIResourceSet> resources;
};

TEST_F(TikiComplete, TheTikiBarFillsInTwoAndAHalfSecondsThenItsFlashDecaysAndDrawingChangesNothing)
{
    UIwidget spot(UIrect{300, 560, 200, 24});
    auto* bar = new TikiCompleteW(&spot);
    bar->setTarget(0.5f);
    int steps = 0;
    // The cap of 1000 steps stops a bar that never arrives from hanging the test; the timing check
    // below then fails.
    while (bar->value < 0.5f && steps < 1000) {
        run(spot, 10);
        ++steps;
        // The first 20 steps, 0.2 seconds, are left unchecked so the flash can build up to full.
        if (steps > 20) {
            ASSERT_EQ(bar->flash, 1.0f) << "full flash while rising, step " << steps;
        }
        const float flash = bar->flash, value = bar->value, spin = bar->spin;
        const bool flashing = bar->flashing;
        bar->draw(&renderer);
        ASSERT_EQ(bar->flash, flash);
        ASSERT_EQ(bar->value, value);
        ASSERT_EQ(bar->spin, spin);
        ASSERT_EQ(bar->flashing, flashing);
    }
    // Covering 0.5 in 2.5 seconds means 0.2 per second, or 250 steps of 10 ms; the tolerance
    // allows one step either way.
    EXPECT_NEAR(steps * 0.01f, 2.5f, 0.015f);
    int decay = 0;
    while (bar->flash > 0 && decay < 1000) {
        run(spot, 10);
        ++decay;
    }
    // A third of a second is about 33 steps; 31 to 35 pass.
    EXPECT_NEAR(decay * 0.01f, 1.0f / 3, 0.025f);
    // A lower target drains the bar at the same rate without a flash.
    bar->setTarget(0.3f);
    // Ten steps of 100 ms make one second, just enough at 0.2 per second to drop from 0.5 to 0.3.
    run(spot, 100, 10);
    EXPECT_NEAR(bar->value, 0.3f, 1e-5f);
    EXPECT_EQ(bar->flash, 0);

    // Drawn without any flash, the swirls still show at a tenth.
    renderer.clearCalls();
    bar->draw(&renderer);
    const std::vector<RecordedCall> swirls = renderer.callsOf("drawSpritePointsSubColour");
    ASSERT_EQ(swirls.size(), 6u);
    // The top byte is alpha: 25.5 truncates to 25.
    EXPECT_EQ(swirls[0].colour >> 24, static_cast<uint32_t>(0.1f * 255));
    EXPECT_EQ(bar->flash, 0) << "the draw keeps the minimum to itself";
}

TEST_F(TikiComplete, TheTikiBarFillEndsThreePixelsShortUntilFull)
{
    UIwidget spot(UIrect{300, 560, 200, 24});
    auto* bar = new TikiCompleteW(&spot);
    run(spot, 0);
    // The spot spans x 300 to 500. Below full, the fill scales over 197 pixels, so 0.999 ends near
    // 496.8, while 1.0 reaches 500. A right of -1 marks the case with no fill quad.
    const struct {
        float value, right;
    } cases[] = {{1.0f, 500}, {0.999f, 300 + 0.999f * 197}, {0.0f, -1}};
    for (const auto& c : cases) {
        bar->value = c.value;
        renderer.clearCalls();
        bar->draw(&renderer);
        const std::vector<RecordedCall> quads = renderer.callsOf("drawSpriteCoordsColour");
        if (c.right < 0) {
            EXPECT_EQ(quads.size(), 1u) << "no fill at 0";
            continue;
        }
        ASSERT_EQ(quads.size(), 2u) << c.value;
        EXPECT_EQ(quads[0].colour, 0xFF606060u) << "the dark bar under the fill";
        EXPECT_NEAR(quads[1].args[2], c.right, 1e-3f) << c.value;
    }
}

// The game's registration builds the bar on its backdrop placeholder with
// the game widgets and dims the tower frame; removal empties the slot.
TEST_F(TikiComplete, TheGamesRegistrationBuildsTheBarOnTheBackdropAndDimsTheTowerFrame)
{
    auto* frame = dynamic_cast<UIwidgetI*>(resources->findWidget(tree::TREE_TIKI_TOWER, wid::W_TIKI_TOWER_FRAME));
    ASSERT_NE(frame, nullptr);
    registerGames();
    std::string error;
    ASSERT_TRUE(installGameWidgets(&error)) << error;
    ASSERT_NE(tikiCompleteMeter, nullptr);
    EXPECT_EQ(tikiCompleteMeter->parent->resourceId, wid::W_TIKI_COMPLETE);
    // Alpha 64 of 255 is about a quarter opacity.
    EXPECT_EQ(frame->colour >> 24, 64u);
    // TearDown calls this again, so removal must also work with nothing installed.
    removeGameWidgets();
    EXPECT_EQ(tikiCompleteMeter, nullptr);
}

} // namespace
