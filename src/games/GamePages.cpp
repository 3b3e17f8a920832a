/*
 * Shared steps for the games' level-screen UI: a help page that pauses the level once a column is
 * in danger, and attaching or detaching widgets.
 */
#include "games/GamePages.h"

#include "games/GameHooks.h"
#include "puzzle/GameManager.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "state/GameSound.h"
#include "state/GameState.h"
#include "ui/UIwidget.h"

bool games::offerDangerHelp(const StackFrame* board, int helpBit, int sequence)
{
    PelnoraProfile* profile = currentProfile();
    if (!profile || !board || !profile->isHelpUnseen(helpBit))
        return false;
    bool danger = false;
    for (Stack* c = board->firstColumn; c && !danger; c = c->rightColumn)
        danger = c->danger > 0;
    if (!danger)
        return false;
    // Marked as seen before the page starts, so later calls with this bit stop at the check above.
    profile->setHelpSeen(helpBit);
    LevelState::paused = 1;
    if (levelHooks.snapshotScreen)
        levelHooks.snapshotScreen();
    startScreenSequence(sequence);
    playSample("sfx\\cuckoo.wav", 0.5f);
    return true;
}

void games::showOnGameRoot(UIwidget* w)
{
    if (!w)
        return;
    // A widget that already has a parent stays there; without a root it is still updated.
    if (UIwidget* root = gameRoot(); root && !w->parent)
        root->addChild(w);
    w->update(0);
}

void games::takeOff(UIwidget* w)
{
    if (w && w->parent)
        w->parent->removeChild(w);
}
