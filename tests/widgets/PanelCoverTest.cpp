// A page's wooden panel hides what lies under it. The sequences that bring a
// page in leave it at their keys' top alpha, 255 of the widgets' 256, so the
// panel picture itself lets a 255th of the level under it through: a white
// hint under the credits page showed on the page's cream. Every panel
// picture of the layout, drawn as such a page draws it, must leave its
// inside the same over a white scene as over a black one.
#include "support/LayoutOnDevice.h"

#include <memory>
#include <set>
#include <vector>

#include "render/QMFont.h"
#include "support/ProjectLayout.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"
#include "ui/UIwidgetI.h"

using namespace dxtest;

namespace {

class PanelCover : public LayoutOnDevice {
protected:
    int savedAlpha = 256;
    void SetUp() override
    {
        LayoutOnDevice::SetUp();
        savedAlpha = uiGlobalAlpha;
    }
    void TearDown() override
    {
        uiGlobalAlpha = savedAlpha;
        LayoutOnDevice::TearDown();
    }
};

void panelsIn(UIwidget* w, const std::set<const QMSprite*>& panels, std::vector<UIwidgetI*>& out)
{
    for (; w; w = w->nextSibling) {
        if (w->getType() == 10) {
            auto* image = static_cast<UIwidgetI*>(w);
            // The whole picture: not a part of it drawn with the panel.
            const bool whole = image->sourceRect.x == 0 && image->sourceRect.y == 0;
            if (panels.count(image->sprite) && whole && image->w >= 100 && image->h >= 100)
                out.push_back(image);
        }
        panelsIn(w->firstChild, panels, out);
    }
}

TEST_F(PanelCover, APageAtItsSequencesTopAlphaHidesWhatLiesUnderItsPanel)
{
    ASSERT_TRUE(startWithLayout()) << "the sample UI file is built with the tests";
    const int panelImages[] = {
        uires::img::IMG_PANEL_480X320, uires::img::IMG_PANEL_420X240, uires::img::IMG_PANEL_400X300,
        uires::img::IMG_PANEL_500X480, uires::img::IMG_PANEL_500X420, uires::img::IMG_PANEL_400X200,
        uires::img::IMG_PANEL_340X400, uires::img::IMG_PANEL_600X560, uires::img::IMG_PANEL_500X400,
        uires::img::IMG_PANEL_460X300, uires::img::IMG_PANEL_600X480, uires::img::IMG_PANEL_220X120,
        uires::img::IMG_PANEL_240X130, uires::img::IMG_PANEL_340X300, uires::img::IMG_PANEL_700X560};
    std::set<const QMSprite*> panels;
    for (int i : panelImages) {
        QMSprite* s = set->images.get(i);
        ASSERT_NE(s, nullptr) << "image " << i;
        panels.insert(s);
    }
    // The panels that stand on a screen itself, drawn at the alpha their
    // screen gives them, not brought in by a sequence over something else.
    const std::set<int> onScreens = {uires::tree::TREE_LEVEL_INFO, uires::tree::TREE_MAP_CAMPAIGN_HINTS,
                                     uires::tree::TREE_PROFILE_SUMMARY, uires::tree::TREE_PROFILE_CURRENT,
                                     uires::tree::TREE_PROFILE_LIST};
    std::vector<UIwidgetI*> found;
    for (int t = 0; t < set->widgetTrees.count; ++t)
        if (UIwidget* tree = set->widgetTrees.get(t); tree && !onScreens.count(t)) {
            UIwidget* next = tree->nextSibling;
            tree->nextSibling = nullptr; // the tree alone, not what follows it
            panelsIn(tree, panels, found);
            tree->nextSibling = next;
        }
    ASSERT_GE(found.size(), 12u) << "the pages' panels are found";

    for (UIwidgetI* panel : found) {
        SCOPED_TRACE(testing::Message() << "panel " << panel->resourceId);
        // The panel at the screen's corner with what its parent draws before
        // it, under the alpha a page's sequence leaves it at.
        UIwidget* parent = panel->parent;
        ASSERT_NE(parent, nullptr);
        UIwidget* grand = parent->parent;
        const float x = parent->x, y = parent->y;
        parent->parent = nullptr;
        parent->x = -panel->x, parent->y = -panel->y;
        parent->place();
        auto drawOver = [&](Colour scene) {
            frame(scene);
            uiGlobalAlpha = 255;
            for (UIwidget* c = parent->firstChild; c; c = c == panel ? nullptr : c->nextSibling)
                c->draw(g.get());
            uiGlobalAlpha = 256;
            g->endFrame();
            return backBuffer();
        };
        std::shared_ptr<SoftSurface> overWhite = drawOver(0xFFFFFFFFu);
        std::vector<uint32_t> white;
        // Inside the frame's rounded corners and clear of its drop shadow.
        const int x0 = 24, y0 = 24, x1 = static_cast<int>(panel->w) - 30, y1 = static_cast<int>(panel->h) - 32;
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px)
                white.push_back(overWhite->pixel(px, py));
        std::shared_ptr<SoftSurface> overBlack = drawOver(0xFF000000u);
        int differ = 0, firstX = -1, firstY = -1;
        size_t i = 0;
        for (int py = y0; py < y1; ++py)
            for (int px = x0; px < x1; ++px, ++i)
                if (overBlack->pixel(px, py) != white[i] && differ++ == 0)
                    firstX = px, firstY = py;
        EXPECT_EQ(differ, 0) << "pixels of the scene show through the panel, the first at " << firstX << "," << firstY;
        parent->x = x, parent->y = y;
        parent->parent = grand;
        frame();
    }
}

} // namespace
