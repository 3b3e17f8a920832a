#include "games/snap/SnapResults.h"

#include <algorithm>

#include "fx/FxHooks.h"
#include "games/snap/SnapGame.h"
#include "games/stall/StallResults.h"
#include "puzzle/PuzzleGlobals.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"
#include "ui/UINames.h"
#include "widgets/VolcanoDoorW.h"
#include "widgets/HelpW.h"

using namespace uires;
using namespace panelparts;

SnapResults currentSnapResults()
{
    SnapResults r;
    r.coins = SnapGame::run().coins;
    return r;
}

StatsPanelSnapW::StatsPanelSnapW(UIwidget* placeholder) : StatsPaneMainW(placeholder)
{
    const int ids[kRows] = {wid::W_SNAP_ROW_0, wid::W_SNAP_ROW_1, wid::W_SNAP_ROW_2, wid::W_SNAP_ROW_3,
                            wid::W_SNAP_ROW_4};
    for (int i = 0; i < kRows; ++i)
        rows[i] = placeholder ? placeholder->findById(ids[i]) : nullptr;
}

void StatsPanelSnapW::begin(bool wonLevel)
{
    const SnapResults r = currentSnapResults();
    setTexts(str::STR_PANEL_TITLE_SNAP, str::STR_LABEL_SNAP_POINTS, str::STR_LABEL_BONUS, str::STR_LABEL_TOTAL);
    points = static_cast<float>(r.coins);
    // An untimed level has no time share (its limit of 0 would divide by
    // zero). A level won within its first second counts its second in full:
    // the share passes 1 then.
    const float limit = LevelState::level ? LevelState::level->timeLimit : 0;
    const float share = limit > 0 ? (LevelState::timeLeft + 1) / limit : 0.0f;
    bonus =
        static_cast<float>(3 * static_cast<int>(2 * static_cast<float>(LevelState::goalStart) * share) * multiplier());
    starsEarned = stars::fromShare(share);
    for (int i = 0; i < kRows; ++i) {
        timers[i] = -4.0f - static_cast<float>(i);
        hide(rows[i]);
    }
    StatsPaneMainW::begin(wonLevel);
    overrideTitle();
}

void StatsPanelSnapW::update(int ms)
{
    const float dt = static_cast<float>(ms) * 0.001f;
    for (int i = 0; i < kRows; ++i) {
        timers[i] = std::min(timers[i] + 2 * dt, 1.0f);
        fadeTo(rows[i], timers[i]);
    }
    StatsPaneMainW::update(ms);
    clickThrough();
}

void registerSnapResults()
{
    // The memory pairs play in the Smoothie Stall set: its title.
    MapLogoW::setLook(BoardMode::kSnap, &kStallMapLogo);
    LevelButtonW::setLook(BoardMode::kSnap, &kStallLevelButtons);
    // Its help topic, shown by the help screens' event for it.
    static constexpr HelpPageId kHelpPages[] = {{tree::TREE_HELP_PAIRS_1}, {tree::TREE_HELP_PAIRS_2}};
    HelpW::registerTopic(evl::EVL_HELP_TOPIC_PAIRS, kHelpPages);
    // Its door in the volcano and the sign on it.
    VolcanoDoorW::setSign(wid::W_DOOR_SNAP, {img::IMG_SIGNS_B, rect::RECT_SIGN_SNAP, false, false});
    ResultsPanel panel;
    panel.boardMode = BoardMode::kSnap;
    panel.panelTree = tree::TREE_PANEL_SNAP;
    panel.make = [](UIwidget* p) -> StatsPaneMainW* { return new StatsPanelSnapW(p); };
    panel.commentsTree = tree::TREE_COMMENTS_SNAP;
    panel.minigameTitle = true;
    panel.signImage = img::IMG_SIGNS_B;
    panel.signRect = rect::RECT_SIGN_SNAP;
    registerResultsPanel(panel);
    // In its levels a coin pays three coins per difficulty step, whatever its value.
    setCoinPayment(BoardMode::kSnap, [](float, int multiplier) { SnapGame::run().coins += 3 * multiplier; });
}

StatsPanelSnapW* snapPanel()
{
    const ResultsPanel* r = resultsPanelFor(BoardMode::kSnap);
    return r ? static_cast<StatsPanelSnapW*>(r->panel) : nullptr;
}
