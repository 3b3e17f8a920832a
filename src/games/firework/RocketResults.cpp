#include "games/firework/RocketResults.h"

#include <algorithm>

#include "games/firework/FireworkWidgets.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "puzzle/TilePicture.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "widgets/GameIndicators.h"
#include "widgets/VolcanoDoorW.h"
#include "widgets/HelpW.h"

const MapLogoW::Look kFireworkMapLogo{uires::img::IMG_MAP_LOGOS,
                                      uires::rect::RECT_MAP_LOGO_FIREWORK,
                                      uires::str::STR_SET_FIREWORK,
                                      1.2f,
                                      false,
                                      0xFFFFFF};

const LevelButtonW::Look kFireworkLevelButtons{
    .challengeCoin = uires::img::IMG_COIN_FIREWORK,
    .bonusSign = uires::rect::RECT_FIREWORK_BONUS_SIGN,
    .iconOffset = 6,
};

using namespace uires;
using namespace panelparts;

namespace {
constexpr int kFireworkRowIds[9] = {wid::W_FIREWORK_ROW_0, wid::W_FIREWORK_ROW_1, wid::W_FIREWORK_ROW_2,
                                    wid::W_FIREWORK_ROW_3, wid::W_FIREWORK_ROW_4, wid::W_FIREWORK_ROW_5,
                                    wid::W_FIREWORK_ROW_6, wid::W_FIREWORK_ROW_7, wid::W_FIREWORK_ROW_8};
} // namespace

StatsPanelRocketW::StatsPanelRocketW(UIwidget* placeholder) : StatsPanelKindsW(placeholder, kFireworkRowIds, 9, true) {}

void StatsPanelRocketW::begin(bool wonLevel)
{
    setTexts(str::STR_PANEL_TITLE_FIREWORK, str::STR_LABEL_FIREWORK_POINTS, str::STR_LABEL_BONUS_EXTRA,
             str::STR_LABEL_TOTAL);
    tallyByTargets(wonLevel, static_cast<float>(LevelState::powerupPoints));
    int launched[9] = {};
    int all = 0;
    for (int i = 0; i < count; ++i) {
        if (const TilePicture* pic = findTilePicture(TileKind::kFireworkRed + i))
            for (int c = 0; c < pic->cellCount; ++c)
                if (const SubImage* cell = pic->cell(c))
                    launched[i] += cell->launchCount;
        all += launched[i];
    }
    // Each kind's share of the launches in percent, shown rounded down;
    // nothing launched: no kind takes part and no share is computed.
    for (int i = 0; i < count; ++i) {
        rows[i].takesPart = launched[i] > 0;
        const float share = all > 0 ? static_cast<float>(launched[i]) / static_cast<float>(all) * 100 : 0.0f;
        rows[i].start(-2.0f - 0.25f * static_cast<float>(i), share);
    }
    clearCounts();
    StatsPaneMainW::begin(wonLevel);
}

void registerRocketResults()
{
    MapLogoW::setLook(BoardMode::kFirework, &kFireworkMapLogo);
    LevelButtonW::setLook(BoardMode::kFirework, &kFireworkLevelButtons);
    // Its help topic, shown by the help screens' event for it.
    static constexpr HelpPageId kHelpPages[] = {{tree::TREE_HELP_FIREWORK_1, seq::SEQ_HELP_FIREWORK_1},
                                                {tree::TREE_HELP_FIREWORK_2, seq::SEQ_HELP_FIREWORK_2}};
    HelpW::registerTopic(evl::EVL_HELP_TOPIC_FIREWORK, kHelpPages);
    // Its door in the volcano and the sign on it.
    VolcanoDoorW::setSign(wid::W_DOOR_FIREWORK, {img::IMG_SIGNS_A, rect::RECT_SIGN_FIREWORK, true, false});
    registerFireworkWidgets();
    // Once its clock has run out a level goes on while the tubes still have
    // rounds to push: the time meter keeps its last segment until then.
    TimeMeterW::setGoesOn(BoardMode::kFirework, [] {
        auto* game = dynamic_cast<StackGame*>(currentGameManager);
        return game && game->board && game->board->pushRoundsLeft != 0;
    });
    ResultsPanel panel;
    panel.boardMode = BoardMode::kFirework;
    panel.panelTree = tree::TREE_PANEL_FIREWORK;
    panel.make = [](UIwidget* p) -> StatsPaneMainW* { return new StatsPanelRocketW(p); };
    panel.commentsTree = tree::TREE_COMMENTS_FIREWORK;
    panel.runResult = 0;
    panel.breatherMarker = wid::W_BREATHER_FIREWORK;
    panel.runIcon = 2;
    panel.signImage = img::IMG_SIGNS_A;
    panel.signRect = rect::RECT_SIGN_FIREWORK;
    registerResultsPanel(panel);
    // Its coins pay the level's power-up points, the default.
}

StatsPanelRocketW* rocketPanel()
{
    const ResultsPanel* r = resultsPanelFor(BoardMode::kFirework);
    return r ? static_cast<StatsPanelRocketW*>(r->panel) : nullptr;
}
