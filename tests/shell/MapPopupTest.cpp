// The map's popups on the real game: the first level's unlock and a trophy
// come in to their full size, and each button is drawn where its click lands.
#include <gtest/gtest.h>

#include <algorithm>
#include <ostream>
#include <string>

#include "FlowRun.h"
#include "render/QMSprite.h"
#include "shell/MapMode.h"
#include "shell/ScreenSwitch.h"
#include "state/GameState.h"
#include "state/PelnoraProfile.h"
#include "state/Profile.h"
#include "support/RecordingRenderer.h"
#include "ui/UINames.h"
#include "ui/UIResourceSet.h"
#include "ui/UIwidget.h"

namespace {

namespace tree = uires::tree;

struct PopupCase {
    const char* name;
    int completed; // levels of Firework Bay completed before the map opens
    int popup;     // the tree the map shows
};

void PrintTo(const PopupCase& c, std::ostream* os) { *os << c.name; }

const PopupCase kPopups[] = {
    {"firstUnlock", 0, tree::TREE_UNLOCK_POPUP_FIREWORK},
    {"trophy", 5, tree::TREE_AWARD_POPUP},
};

class MapPopup : public FlowRun, public ::testing::WithParamInterface<PopupCase> {};

TEST_P(MapPopup, ItsButtonIsDrawnWhereItsClickLands)
{
    const PopupCase& c = GetParam();
    load();
    ASSERT_TRUE(selectProfile(u"Popups"));
    drawEvery = 0;
    PelnoraProfile* profile = currentProfile();
    LevelSetProgress& set = profile->set(0);
    for (int i = 0; i < c.completed; ++i) {
        set.unlock(i);
        set.setCompleted(i);
    }
    if (c.completed > 0)
        set.current = c.completed - 1;
    // The first visit from the title unlocks the first level.
    switchSubGame(ScreenFrontend, nullptr, true);
    ASSERT_TRUE(framesUntil([] { return onScreen(ScreenFrontend); }, 600));
    currentLevelSet = &set;
    switchSubGame(ScreenMap, &set, false);

    UIwidget* holder = uiResources->widgetTrees.get(tree::TREE_POPUP_HOLDER);
    UIwidget* popup = uiResources->widgetTrees.get(c.popup);
    ASSERT_TRUE(framesUntil([&] { return popup->parent == holder && findClickableIn(popup); }, 3000))
        << c.name << ": the popup comes in and arms its button";
    frames(60);
    UIwidget* button = findClickableIn(popup);
    ASSERT_NE(button, nullptr);

    RecordingRenderer g;
    holder->draw(&g);
    QMSprite* face = uiResources->images.get(uires::img::IMG_BUTTON);
    int drawn = 0;
    for (const RecordedCall& call : g.callsOf("drawSpriteCoordsColour"))
        if (call.sprite == face) {
            ++drawn;
            EXPECT_NEAR(call.args[0], button->absX, 1) << c.name;
            EXPECT_NEAR(call.args[1], button->absY, 1) << c.name;
            EXPECT_NEAR(call.args[2], button->absX + button->w, 1) << c.name;
            EXPECT_NEAR(call.args[3], button->absY + button->h, 1) << c.name;
        }
    EXPECT_GT(drawn, 0) << c.name << ": the button's face is drawn";
    // Its click box is the layout's, at the full size the popup came in to.
    EXPECT_FLOAT_EQ(button->w, 128) << c.name;
    EXPECT_FLOAT_EQ(button->h, 44) << c.name;

    // A click in the middle of the drawn button closes the popup.
    click(static_cast<int>(button->absX + button->w / 2), static_cast<int>(button->absY + button->h / 2));
    EXPECT_TRUE(framesUntil([&] { return !popup->parent || !holder->parent; }, 300)) << c.name;
}

INSTANTIATE_TEST_SUITE_P(Map, MapPopup, ::testing::ValuesIn(kPopups),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
