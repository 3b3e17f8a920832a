// The results' star message drawn on the software device: each message, in
// the font the panel gives it, stands inside its dark strip with room above
// its capitals and below its descenders.
#include "support/LayoutOnDevice.h"

#include <memory>

#include "render/QMFont.h"
#include "support/ProjectLayout.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidgetT.h"

using namespace dxtest;

namespace {

class StarMessage : public LayoutOnDevice {};

TEST_F(StarMessage, EachMessagesLettersStandInsideItsStripWithRoomAboveAndBelow)
{
    ASSERT_TRUE(startWithLayout()) << "the sample UI file is built with the tests";
    UIwidget* message = set->widgetTrees.get(uires::tree::TREE_STAR_MESSAGE);
    UIwidget* strip = set->findWidget(uires::tree::TREE_STAR_MESSAGE, 2447);
    UIwidget* emblem = set->findWidget(uires::tree::TREE_STAR_MESSAGE, uires::wid::W_STAR_EMBLEM);
    auto* text = dynamic_cast<UIwidgetT*>(set->findWidget(uires::tree::TREE_STAR_MESSAGE, uires::wid::W_STAR_TEXT));
    ASSERT_TRUE(message && strip && emblem && text);
    // Only the strip and the letters: the emblem's star above is not looked at.
    emblem->setVisible(false);
    constexpr int kRoom = 4;
    const struct {
        int string, font;
    } kMessages[] = {
        {uires::str::STR_STARS_1_NOT_WON, uires::font::FONT_INACTIVE},
        {uires::str::STR_STARS_1_WON, uires::font::FONT_INACTIVE},
        {uires::str::STR_STARS_1_WON_CHALLENGE, uires::font::FONT_INACTIVE},
        {uires::str::STR_STARS_2, uires::font::FONT_INACTIVE},
        {uires::str::STR_STARS_3, uires::font::FONT_MAIN},
    };
    for (const auto& m : kMessages) {
        SCOPED_TRACE(m.string);
        text->setTextRaw(set->strings.get(m.string), true);
        text->font = set->fonts.get(m.font);
        text->colour = 0xFFFFFFFFu;
        UIwidget root(UIrect{0, 0, 800, 600});
        root.addChild(message);
        root.update(0);
        frame(0xFF000000u);
        root.draw(g.get());
        g->endFrame();
        root.removeChild(message);
        // The letters are the white pixels; the strip over black is dark.
        const int top = static_cast<int>(strip->absY), bottom = static_cast<int>(strip->absY + strip->h);
        int first = -1, last = -1;
        for (int y = top - 20; y < bottom + 20; ++y)
            for (int x = static_cast<int>(strip->absX); x < static_cast<int>(strip->absX + strip->w); ++x) {
                const uint32_t p = px(x, y);
                if ((p & 0xFF) > 0xA0 && ((p >> 8) & 0xFF) > 0xA0 && ((p >> 16) & 0xFF) > 0xA0) {
                    if (first < 0)
                        first = y;
                    last = y;
                }
            }
        ASSERT_GE(first, 0) << "the message is drawn";
        EXPECT_GE(first - top, kRoom) << "rows " << first << ".." << last << " in the strip's " << top << ".."
                                      << bottom;
        EXPECT_GE(bottom - 1 - last, kRoom)
            << "rows " << first << ".." << last << " in the strip's " << top << ".." << bottom;
    }
    emblem->setVisible(true);
}

} // namespace
