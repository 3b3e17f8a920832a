#pragma once
// The level screen's own helpers, shared by the files the screen is made of
// (the screen itself, its offers and its backdrops).
#include "puzzle/GameManager.h"
#include "render/QMGraphics.h"
#include "state/LevelDef.h"
#include "ui/UIwidget.h"

namespace plgameparts {

using Scenery = GameManager::Scenery;

// The scenery of the running game (its own choice); none without a level.
inline Scenery sceneryOf(const LevelDef* def, GameManager* game)
{
    return def && game ? game->scenery() : Scenery::Plain;
}

inline bool fireworkBay(const LevelDef* def, GameManager* game) { return sceneryOf(def, game) == Scenery::FireworkBay; }

// A challenge round draws the challenge backdrop and its overlay, except in
// Firework Bay, whose rounds play over the bay.
inline bool challengeBackdrop(const LevelDef* def, GameManager* game)
{
    return def && def->challengeRound && !fireworkBay(def, game);
}

inline void showWidget(UIwidget* root, int id, bool on)
{
    if (root)
        if (UIwidget* w = root->findById(id))
            w->setVisible(on);
}

} // namespace plgameparts
