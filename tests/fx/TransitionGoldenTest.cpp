// Transitions drawn from a snapshot on the software device, compared with
// stored pictures in tests/fx/golden/.
//
// After a deliberate change to how a transition draws, look at the new
// pictures and store them with
//     PELNORA_UPDATE_GOLDENS=1 ./test_fx --gtest_filter='*TransitionGolden*'
// which writes tests/fx/golden/<scene>.png instead of comparing.
#include "render/DXFixture.h"

#include <cstdlib>
#include <filesystem>
#include <functional>

#include "fx/Effect.h"
#include "fx/FxGlobals.h"
#include "fx/FxHooks.h"
#include "fx/FxHub.h"
#include "fx/Transitions.h"
#include "render/PngWriter.h"
#include "support/Golden.h"
#include "support/TestSupport.h"

using namespace dxtest;

namespace {

constexpr int kW = 160;
constexpr int kH = 120;
constexpr int kTolerance = 2;

struct Scene {
    const char* name;
    std::function<void()> start;
};

class TransitionGolden : public DXTest, public ::testing::WithParamInterface<Scene> {};

TEST_P(TransitionGolden, MatchesTheStoredPicture)
{
    start(kW, kH);
    resetFxHooks();
    fxHooks().screenWidth = [] { return kW; };
    fxHooks().screenHeight = [] { return kH; };
    initFx();
    ASSERT_NE(snapshotSprite, nullptr);
    // The old screen: quadrants and a diagonal bar, drawn into the snapshot.
    g->beginRenderToSprite(snapshotSprite);
    g->fillRectColour(0xFFD04020u, 0, 0, kW / 2, kH / 2);
    g->fillRectColour(0xFF20A040u, kW / 2, 0, kW / 2, kH / 2);
    g->fillRectColour(0xFF2040D0u, 0, kH / 2, kW / 2, kH / 2);
    g->fillRectColour(0xFFE0E0E0u, kW / 2, kH / 2, kW / 2, kH / 2);
    g->fillRectColour(0xFF101010u, 20, 50, 120, 20);
    g->endRenderToSprite();
    snapshotSprite->dirty = 1;
    // The new screen underneath.
    const Colour sky[4] = {0xFF203040u, 0xFF203040u, 0xFF608090u, 0xFF608090u};
    g->fillRectColours(sky, 0, 0, kW, kH);
    GetParam().start();
    drawEffectLayer(g.get(), 7);
    CaptureBitmap shot;
    ASSERT_TRUE(g->captureScreen(shot));
    matchesGoldenIn("tests/fx/golden", GetParam().name, shot, kTolerance);
    shutdownFx();
    resetFxHooks();
}

INSTANTIATE_TEST_SUITE_P(Scenes, TransitionGolden,
                         ::testing::Values(Scene{"wipe_half",
                                                 [] {
                                                     auto* w = new EFFECT_Wipe;
                                                     w->t = 0.5f;
                                                     addEffect(w, 7, true);
                                                 }},
                                           Scene{"zoom_out_turning",
                                                 [] {
                                                     auto* z = new EFFECT_Zoom(false, 0);
                                                     z->t = 0.3f;
                                                     z->angle = 0.4f;
                                                     addEffect(z, 7, true);
                                                 }}),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
