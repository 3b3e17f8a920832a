#include "games/BetweenLevels.h"

#include "games/GameHooks.h"
#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
#include "state/GameState.h"
#include "state/LevelDef.h"
#include "state/PelnoraProfile.h"
#include "ui/UILookup.h"
#include "ui/UINames.h"
#include "ui/UIwidget.h"
#include "widgets/MapPanels.h"
#include "widgets/PopupOverlay.h"
#include "widgets/StatsPanels.h"

namespace betweenlevels {

namespace {

void showPageButton(int id, bool on)
{
    if (UIwidget* w = uiWidget(id))
        w->setVisible(on);
}

} // namespace

void continueFromResults(GameManager& game, const GamePage& page)
{
    if (games::betweenLevelsShown())
        return;
    // The panel runs to its end first; a campaign level's money, best score
    // and stars are booked here, whichever way the player goes on (a
    // volcano's panel books nothing).
    finishStatsPanel();
    const LevelDef* def = LevelState::level;
    if (def && def->volcanoChallenge) {
        games::leaveForNextChallenge();
        return;
    }
    if (!LevelState::won) {
        game.onCommand(page.mapCommand);
        return;
    }
    games::setBetweenLevelsShown(true);
    games::setLevelButtonCommand(uires::evl::EVL_LEVEL_BUTTON);
    showPageButton(page.mapButton, true);
    showPageButton(page.otherMapButton, false);
    // The star message belongs to the results page and goes with it.
    if (UIwidget* message = uiTree(uires::tree::TREE_STAR_MESSAGE); message && message->parent)
        message->parent->removeChild(message);
    games::startScreenSequence(uires::seq::SEQ_RESULTS_FRAME_OUT);
    games::startScreenSequence(uires::seq::SEQ_BETWEEN_LEVELS_IN);
    // The card comes in again with the stars the panel gave it; the badge
    // these five stars may make is booked by the card's own count later.
    if (MapPanels::badge)
        MapPanels::badge->animating = false;
    games::startScreenSequence(uires::seq::SEQ_BADGE_AWARD);
}

void nextLevel(GameManager& game, const GamePage& page)
{
    if (levelHooks.saveProfile)
        levelHooks.saveProfile();
    const LevelSetProgress* set = currentLevelSet;
    if (set && set->isCompleted(1)) {
        game.onCommand(uires::evl::EVL_LEVEL_BUTTON);
        return;
    }
    // The tip takes the page's place: its one button plays on.
    if (UIwidget* shown = uiTree(uires::tree::TREE_BETWEEN_LEVELS); shown && shown->parent)
        shown->parent->removeChild(shown);
    showPopup(-1);
    showPopup(page.shopTipTree);
    games::startScreenSequence(uires::seq::SEQ_TIP_POPUP);
}

bool playNextLevel()
{
    LevelSetProgress* set = currentLevelSet;
    if (!set)
        return false;
    games::setBetweenLevelsShown(false);
    // The map opens the next level when it shows again; going on from here
    // opens it at once.
    const int won = set->current;
    if (LevelState::won && set->isCompleted(won) && won + 1 < set->count) {
        set->unlock(won + 1);
        set->current = won + 1;
        if (PelnoraProfile* p = currentProfile()) {
            p->refreshUnlocks(false);
            p->save();
        }
    }
    games::playLevel(set->level(set->current));
    return true;
}

} // namespace betweenlevels
