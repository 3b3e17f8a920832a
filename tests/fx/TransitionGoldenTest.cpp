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

void compareOrStore(const std::string& name, const CaptureBitmap& shot)
{
    const auto path = testsupport::sourcePath("tests/fx/golden/" + name + ".png");
    if (std::getenv("PELNORA_UPDATE_GOLDENS")) {
        std::filesystem::create_directories(path.parent_path());
        ASSERT_TRUE(
            writePng(path.string(), shot.width, shot.height, shot.pixels.data(), 0, PngPixelOrder::ARGB, false));
        return;
    }
    std::FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << "missing " << path << "; see the note at the top of this file";
    PngImage golden;
    const bool decoded = golden.decodeFile(f);
    std::fclose(f);
    ASSERT_TRUE(decoded);
    ASSERT_EQ(golden.width, shot.width);
    ASSERT_EQ(golden.height, shot.height);
    int differing = 0;
    for (int i = 0; i < shot.width * shot.height; ++i) {
        const uint32_t want = argbOf(golden.pixels[i]), got = shot.pixels[static_cast<size_t>(i)];
        for (int sh : {0, 8, 16})
            if (std::abs(static_cast<int>(ch(got, sh)) - static_cast<int>(ch(want, sh))) > kTolerance) {
                if (differing++ < 5)
                    ADD_FAILURE() << name << " differs at " << i % shot.width << "," << i / shot.width;
                break;
            }
    }
    EXPECT_EQ(differing, 0) << name;
}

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
    compareOrStore(GetParam().name, shot);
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
