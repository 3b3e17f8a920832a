// The profile summary's photo sits in the panel's top left corner with a
// white edge 3 px wide around it. The panel picture under the edge must be
// its cream everywhere: where the cream's rounded corner leaves the wood or
// its dark line under the edge, the square white corner covers the frame's
// rounded inner corner.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "render/ImageDecode.h"
#include "support/ProjectLayout.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

namespace {

TEST(ProfilePhotoEdge, ThePhotosWhiteEdgeLiesOnThePanelsCream)
{
    ProjectLayoutInForce layout;
    ASSERT_TRUE(layout.loaded()) << "the sample UI file is built with the tests";
    UIResourceSet& ui = layout.set();
    UIwidget* target = ui.findWidget(uires::tree::TREE_PROFILE_SUMMARY, uires::wid::W_SUMMARY_PHOTO_TARGET);
    UIwidget* photo = ui.findWidget(uires::tree::TREE_PROFILE_SUMMARY, uires::wid::W_SUMMARY_PHOTO);
    ASSERT_TRUE(target && photo && photo->firstChild);
    // The photo lands on the target's rectangle; its white edge is its first child.
    const UIwidget* edge = photo->firstChild;
    const int x0 = static_cast<int>(target->x + edge->x), y0 = static_cast<int>(target->y + edge->y);
    const int x1 = x0 + static_cast<int>(edge->w) - 1, y1 = y0 + static_cast<int>(edge->h) - 1;

    const std::string path = PELNORA_BINARY_DIR "/ui/gen/art/panel_340x400.png";
    FILE* f = std::fopen(path.c_str(), "rb");
    ASSERT_NE(f, nullptr) << path;
    PngImage panel;
    const bool decoded = panel.decodeFile(f);
    std::fclose(f);
    ASSERT_TRUE(decoded) << path;
    ASSERT_TRUE(x0 >= 0 && y0 >= 0 && x1 < panel.width && y1 < panel.height);
    // The cream is light in green (0xD9 and more); the wood (0x7A) and the
    // line (0x24) are not.
    int off = 0;
    std::string first;
    auto check = [&](int x, int y) {
        const unsigned green = (panel.pixels[y * panel.width + x] >> 8) & 0xFF;
        if (green < 0xC0 && off++ == 0)
            first = std::to_string(x) + "," + std::to_string(y) + " green " + std::to_string(green);
    };
    for (int x = x0; x <= x1; ++x)
        check(x, y0), check(x, y1);
    for (int y = y0 + 1; y < y1; ++y)
        check(x0, y), check(x1, y);
    EXPECT_EQ(off, 0) << "pixels under the white edge's outline are not cream, the first at " << first;
}

} // namespace
