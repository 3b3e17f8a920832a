// The bay's backdrop drawn on the software device against the sun's path:
// as the sun sets along it, its disc never lies over the island or its palm,
// which stand in front of the sky in the picture and would show through a
// sun drawn over them.
#include "support/LayoutOnDevice.h"

#include <cmath>
#include <memory>

#include "support/ProjectLayout.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

using namespace dxtest;

namespace {

class BayBackdrop : public LayoutOnDevice {};

TEST_F(BayBackdrop, TheSettingSunNeverLiesOverTheIslandOrItsPalm)
{
    ASSERT_TRUE(startWithLayout()) << "the sample UI file is built with the tests";
    UIwidget* backdrop = set->findWidget(uires::tree::TREE_FIREWORK_SCENE, uires::wid::W_FIREWORK_BACKDROP);
    const UIrect* sun = set->rects.get(uires::rect::RECT_SUN);
    ASSERT_TRUE(backdrop && sun);
    UIwidget root(UIrect{0, 0, 800, 600});
    UIwidget* scene = set->widgetTrees.get(uires::tree::TREE_FIREWORK_SCENE);
    root.addChild(scene);
    root.update(0);
    frame(0xFF000000u);
    backdrop->draw(g.get());
    g->endFrame();
    root.removeChild(scene);
    // The level's sun path: from (200, -32) to (700, 300), seen above the
    // horizon at y 205. Near the horizon the sky is light; the island and the
    // palm are the dark shapes there.
    constexpr float kX0 = 200, kY0 = -32, kX1 = 700, kY1 = 300, kHorizon = 205, kSky = 60;
    const float radius = 0.85f * sun->w / 2;
    int over = 0, firstX = -1;
    for (int step = 0; step <= 100; ++step) {
        const float p = static_cast<float>(step) / 100;
        const float cx = kX0 + p * (kX1 - kX0), cy = kY0 + p * (kY1 - kY0);
        for (int y = static_cast<int>(kHorizon - kSky); y < static_cast<int>(kHorizon); ++y)
            for (int x = static_cast<int>(cx - radius); x <= static_cast<int>(cx + radius); ++x) {
                if (x < 0 || x >= 800 || std::hypot(x - cx, y - cy) > radius)
                    continue;
                const uint32_t c = px(x, y);
                if ((c & 0xFF) < 0x40 && ((c >> 8) & 0xFF) < 0x40 && ((c >> 16) & 0xFF) < 0x40) {
                    ++over;
                    if (firstX < 0)
                        firstX = x;
                }
            }
    }
    EXPECT_EQ(over, 0) << "the sun's disc lies over dark shapes of the backdrop, the first at x " << firstX;
}

} // namespace
