/*
 * Sets up a plain level on the base board, with no tutorial and the feed on, and counts the goal
 * down on each clear.
 */
#include "puzzle/StandInGame.h"

#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/TilePicture.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"

void StandInGame::setup(LevelDef* level)
{
    StackGame::setup(level);
    LevelState::tutorialActive = 0;
    LevelState::feedEnabled = 1;
    // The level's own kinds are dealt even where the board mode names none.
    const GameParams* p = level ? level->params() : nullptr;
    // A picture that already has copies from the base set-up keeps its number, so this has to
    // follow StackGame::setup.
    for (int i = 0; p && i < p->kindCount(); ++i)
        if (TilePicture* picture = findTilePicture(p->kind(i)); picture && picture->copies == 0)
            picture->copies = 3;
    if (!board || !level || (level->frameFlags & (FrameFlag::kRain | FrameFlag::kFeederPerColumn)))
        return;
    int i = 0;
    // The index counts columns that already have a PushIn too, so it stays the column's place from
    // the left.
    for (Stack* c = board->firstColumn; c; c = c->rightColumn, ++i)
        if (!c->pushIn)
            c->setPushIn(new PushIn(i));
    board->pushRate = p ? p->pushRateMin : 0.0f;
}

bool StandInGame::onCleared(int, Tile*)
{
    decrementGoal();
    return false;
}
