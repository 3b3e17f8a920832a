#include "support/board/StandInGame.h"

#include <algorithm>
#include <utility>

#include "games/firework/FireworkPop.h"
#include "puzzle/Pop.h"
#include "puzzle/PushIn.h"
#include "puzzle/PuzzleGlobals.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "puzzle/TilePicture.h"
#include "state/LevelDef.h"
#include "state/TileKinds.h"

namespace {

// A picture's first cell whose pop the board never reports: only the
// firework and volcano pops hide it, and only a special tile is reported at
// its removal.
bool poppingUnreported(const Tile* t)
{
    if (!(t->flags & Tile::Popping) || (t->flags & Tile::Held) || t->overlayId != 0)
        return false;
    if (!t->cell || !t->cell->picture || t->cell != t->cell->picture->firstCell)
        return false;
    return !t->popManager || !t->popManager->hidesPoppingTiles();
}

} // namespace

void StandInGame::setup(LevelDef* level)
{
    StackGame::setup(level);
    // Its pictures leave by the firework pop, which the board reports.
    registerPopMgr(fireworkPopMgr);
    counted_.clear();
    // As the games do, a volcano challenge opens with its introduction.
    if (level && level->volcanoChallenge && levelHooks.showChallengeIntro)
        levelHooks.showChallengeIntro();
    LevelState::tutorialActive = 0;
    LevelState::feedEnabled = 1;
    // The level's own kinds are dealt.
    const GameParams* p = level ? level->params() : nullptr;
    for (int i = 0; p && i < p->kindCount(); ++i)
        if (TilePicture* picture = findTilePicture(p->kind(i)); picture && picture->copies == 0)
            picture->copies = 3;
    if (!board || !level || (level->frameFlags & (FrameFlag::kRain | FrameFlag::kFeederPerColumn)))
        return;
    int i = 0;
    for (Stack* c = board->firstColumn; c; c = c->rightColumn, ++i)
        if (!c->pushIn)
            c->setPushIn(new PushIn(i));
    board->pushRate = p ? p->pushRateMin : 0.0f;
}

void StandInGame::update(float dt)
{
    StackGame::update(dt);
    countUnreportedClears();
}

void StandInGame::countUnreportedClears()
{
    std::vector<uint16_t> popping;
    for (Stack* c = board ? board->firstColumn : nullptr; c; c = c->rightColumn)
        for (Tile* t = c->bottom; t; t = t->up)
            if (poppingUnreported(t)) {
                popping.push_back(t->chainId);
                if (std::find(counted_.begin(), counted_.end(), t->chainId) == counted_.end())
                    decrementGoal();
            }
    // Keys of pops that have ended are forgotten, so the key counter may wrap.
    counted_ = std::move(popping);
}

bool StandInGame::onCleared(int, Tile* tile)
{
    // A firework pop lowers the goal itself at its first update.
    if (tile && tile->popManager && tile->popManager == fireworkPopMgr)
        return false;
    decrementGoal();
    return false;
}
