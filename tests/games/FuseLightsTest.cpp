// The fuse game's lights on its HUD: the blink and the lit pictures, and
// the game's registration that builds them on their placeholders, where they
// stay after the removal; and the pass button's countdown face.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "games/GameFactory.h"
#include "games/fuse/FuseLightW.h"
#include "games/fuse/Fusetastic.h"
#include "render/QMSprite.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "widgets/Installer.h"
#include "support/ProjectLayout.h"
#include "widgets/ProjectLayout.h"

using namespace uires;

namespace {

class FuseLights : public ::testing::Test {
protected:
    void SetUp() override
    {
        resources = loadProjectUi();
        ASSERT_NE(resources, nullptr) << "the sample UI file is built with the tests";
        uiResources = resources.get();
        Fusetastic::resetState();
    }
    void TearDown() override
    {
        removeGameWidgets();
        Fusetastic::resetState();
        uiResources = nullptr;
    }
    static void run(UIwidget& root, int ms) { root.update(ms); }

    RecordingRenderer renderer;
    std::unique_ptr<UIResourceSet> resources;
};

TEST_F(FuseLights, BlinkOnlyInPlayAndShowTheirPassedOrWonPicture)
{
    UIwidget spot(UIrect{0, 0, 40, 40});
    auto* light = new FTLightW(&spot, 2);
    light->setLit(true);
    run(spot, 1000);
    light->draw(&renderer);
    EXPECT_EQ(renderer.count("drawSpriteCoordsColour"), 0) << "not blinking: nothing, even when lit";

    light->setBlinking(true);
    run(spot, 250);
    const struct {
        int lights;
        float rectX;
    } cases[] = {{0b100, resources->rects.get(rect::RECT_FUSE_LIGHT_PASSED)->x},
                 {0b011, resources->rects.get(rect::RECT_FUSE_LIGHT_WON)->x}};
    for (const auto& c : cases) {
        Fusetastic::run().litLights = c.lights;
        renderer.clearCalls();
        light->draw(&renderer);
        const std::vector<RecordedCall> quads = renderer.callsOf("drawSpriteCoordsColour");
        ASSERT_EQ(quads.size(), 2u);
        EXPECT_EQ(quads[0].colour >> 24, static_cast<uint32_t>(0.5f * 255)) << "a quarter into the blink";
        EXPECT_FLOAT_EQ(quads[1].args[4], c.rectX) << c.lights;
    }
    light->setBlinking(false);
    light->setBlinking(true);
    EXPECT_EQ(light->phase, 0) << "the blink restarts dark";
    light->setLit(false);
    EXPECT_EQ(light->litFade, 0);
}

// Registered before the install or after it, each light is built once on its
// placeholder; the removal empties the slots and leaves the lights there.
TEST_F(FuseLights, TheGamesRegistrationBuildsEachLightOnceOnItsPlaceholder)
{
    for (bool before : {true, false}) {
        SCOPED_TRACE(before ? "registered before the install" : "registered after it");
        resources = loadProjectUi();
        uiResources = resources.get();
        if (before)
            registerGames();
        std::string error;
        ASSERT_TRUE(installGameWidgets(&error)) << error;
        registerGames();
        registerGames(); // once more: nothing is built twice
        for (int i = 0; i < 5; ++i) {
            ASSERT_NE(fuseLights[i], nullptr) << i;
            EXPECT_EQ(fuseLights[i]->index, i);
            EXPECT_EQ(fuseLights[i]->parent->resourceId, wid::W_FUSE_LIGHT_0 + i);
            int built = 0;
            for (UIwidget* c = fuseLights[i]->parent->firstChild; c; c = c->nextSibling)
                built += dynamic_cast<FTLightW*>(c) != nullptr;
            EXPECT_EQ(built, 1) << i;
        }
        removeGameWidgets();
        for (FTLightW* l : fuseLights)
            EXPECT_EQ(l, nullptr);
        EXPECT_NE(resources->findWidget(tree::TREE_FUSE_HUD, wid::W_FUSE_LIGHT_0)->firstChild, nullptr)
            << "the lights stay with their placeholders";
        forgetGameWidgetRegistrations();
    }
}

// The pass button's countdown strip shows the button in its waiting face,
// cut from the right end: that face keeps the normal face's dark rim, so the
// strip's rounded end and edges show no pale line over the rim.
TEST(PassButtonFace, TheCountdownFaceKeepsTheButtonsDarkRim)
{
    ProjectLayoutInForce layout;
    ASSERT_TRUE(layout.loaded()) << "the sample UI file is built with the tests";
    QMSprite* normal = layout.set().images.get(img::IMG_PASS_NORMAL);
    QMSprite* waiting = layout.set().images.get(img::IMG_PASS_COUNTDOWN);
    ASSERT_TRUE(normal && waiting);
    ASSERT_TRUE(normal->ensurePixels() && waiting->ensurePixels());
    ASSERT_EQ(normal->width, waiting->width);
    ASSERT_EQ(normal->height, waiting->height);
    auto at = [](const QMSprite* s, int x, int y) { return s->pixels[y * s->texWidth + x]; };
    auto luminance = [](uint32_t p) { return (((p >> 16) & 255) * 3 + ((p >> 8) & 255) * 6 + (p & 255)) / 10; };
    int rim = 0, lost = 0;
    std::string first;
    for (int y = 0; y < normal->height; ++y)
        for (int x = 0; x < normal->width; ++x) {
            const uint32_t n = at(normal, x, y), w = at(waiting, x, y);
            if ((n >> 24) < 224 || luminance(n) >= 80)
                continue; // not the rim
            ++rim;
            if (luminance(w) >= 110 && lost++ == 0)
                first = std::to_string(x) + "," + std::to_string(y);
        }
    ASSERT_GT(rim, 100) << "the normal face has its dark rim";
    EXPECT_EQ(lost, 0) << "the countdown face is pale over the rim, the first pixel at " << first;
}

} // namespace
