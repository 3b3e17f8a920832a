#pragma once
// The level screen's own helpers, shared by the files the screen is made of
// (the screen itself, its offers and its backdrops).
#include "games/GameDescriptor.h"
#include "render/QMGraphics.h"
#include "state/LevelDef.h"
#include "ui/UILookup.h"
#include "ui/UIwidget.h"

namespace plgameparts {

// The scenery of the running game (its descriptor's); none without a level.
inline const GameScenery* sceneryOf(const LevelDef* def, const GameDescriptor* game)
{
    return def && game ? game->scenery : nullptr;
}

inline bool playsInBay(const LevelDef* def, const GameDescriptor* game)
{
    const GameScenery* s = sceneryOf(def, game);
    return s && s->bay;
}

// A challenge round draws the challenge backdrop and its overlay, except in
// the bay, whose rounds play over the bay.
inline bool challengeBackdrop(const LevelDef* def, const GameDescriptor* game)
{
    return def && def->challengeRound && !playsInBay(def, game);
}

// A tree, or one widget of it (widget -1: the tree itself); null for tree -1.
inline UIwidget* sceneryPart(int tree, int widget)
{
    if (tree < 0)
        return nullptr;
    UIwidget* root = uiTree(tree);
    return root && widget >= 0 ? root->findById(widget) : root;
}

inline void showWidget(UIwidget* root, int id, bool on)
{
    if (root)
        if (UIwidget* w = root->findById(id))
            w->setVisible(on);
}

// The two kinds of the paired offers (items 201 and 209) from the level's
// kind table: the first at random, the second drawn again while it is the
// first, unless the table holds no other kind (then both are that kind).
// False, nothing drawn, without a table.
bool drawTwoKinds(const GameParams* params, int& first, int& second);

} // namespace plgameparts
