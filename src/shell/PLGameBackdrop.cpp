// The level screen's backdrops: the scenery the running game's descriptor
// names, drawn behind the board (a backdrop tree, the bay's sun and the
// fireworks mirrored in its water, the challenge rounds' backdrops).
#include "shell/PLGame.h"
#include "shell/PLGameParts.h"

#include <algorithm>
#include <iterator>

#include "games/GameFactory.h"

#include "fx/Fireworks.h"
#include "fx/FxGlobals.h"
#include "fx/Scenery.h"
#include "render/QMGraphics.h"
#include "shell/ShellGlobals.h"
#include "state/LevelDef.h"
#include "ui/UILookup.h"
#include "ui/UIwidget.h"
#include "ui/UINames.h"

using namespace plgameparts;

void PLGame::updateBackdrop(const LevelDef* def, int ms)
{
    // Every scenery's parts that step whatever game plays, each scenery once.
    const GameScenery* stepped[16] = {};
    std::size_t count = 0;
    for (const GameDescriptor* game : gameDescriptors()) {
        const GameScenery* s = game->scenery;
        if (!s || std::find(stepped, stepped + count, s) != stepped + count)
            continue;
        if (count < std::size(stepped))
            stepped[count++] = s;
        if (UIwidget* front = sceneryPart(s->foregroundTree, s->foregroundWidget))
            front->update(ms);
        if (s->backdropAlwaysSteps)
            if (UIwidget* back = sceneryPart(s->backdropTree, s->backdropWidget))
                back->update(ms);
    }

    const GameScenery* scenery = sceneryOf(def, game_);
    if (challengeBackdrop(def, game_)) {
        UIwidget* back = uiTree(uires::tree::TREE_CHALLENGE_BACKDROP);
        // The overlay shows only while the level screen draws it over the board.
        showWidget(back, uires::wid::W_CHALLENGE_OVERLAY, false);
        if (!scenery || scenery->challengeTree < 0)
            return;
        if (scenery->challengeBack >= 0) {
            for (int id :
                 {uires::wid::W_CHALLENGE_BACK_A, uires::wid::W_CHALLENGE_BACK_B, uires::wid::W_CHALLENGE_BACK_C})
                showWidget(back, id, false);
            showWidget(back, scenery->challengeBack, true);
        }
        // The challenge's backdrop and overlay keep no time of their own:
        // they only settle where they stand.
        if (UIwidget* tree = uiTree(scenery->challengeTree))
            tree->update(0);
        if (scenery->challengeTree != uires::tree::TREE_CHALLENGE_BACKDROP)
            if (UIwidget* overlay = back ? back->findById(uires::wid::W_CHALLENGE_OVERLAY) : nullptr)
                overlay->update(0);
        return;
    }
    // Nor does the game's own backdrop, unless it steps whatever game plays.
    if (scenery && !scenery->backdropAlwaysSteps)
        if (UIwidget* back = sceneryPart(scenery->backdropTree, scenery->backdropWidget))
            back->update(0);
}

void PLGame::drawBackdrop(QMGraphics* g, const LevelDef* def)
{
    const GameScenery* scenery = sceneryOf(def, game_);
    if (!scenery)
        return;
    if (challengeBackdrop(def, game_)) {
        if (scenery->challengeTree >= 0)
            if (UIwidget* tree = uiTree(scenery->challengeTree))
                tree->draw(g);
        return;
    }
    if (UIwidget* back = sceneryPart(scenery->backdropTree, scenery->backdropWidget))
        back->draw(g);
    if (!scenery->bay)
        return;
    // The sun the level's path sets over the bay, and its mirror image in
    // the water under the path's horizon.
    drawSun(g);
    drawSunReflection(g);
    // Fragments over the sea, mirrored in the water below the horizon.
    constexpr float kHorizon = 250.0f;
    const float h = static_cast<float>(gameHeight());
    if (fireworkFragments) {
        fireworkFragments->blendMode = 18;
        fireworkFragments->drawReflectedSparkles(g, kHorizon, 300.0f);
    }
    if (fireworkLines) {
        fireworkLines->blendMode = 18;
        fireworkLines->drawReflectedRects(g, kHorizon, (h - kHorizon) / h);
    }
    if (fireworkSparkles)
        fireworkSparkles->drawReflected(g, kHorizon, 300.0f);
}
