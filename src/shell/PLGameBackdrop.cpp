// The level screen's backdrops: the scenery the running game names, drawn
// behind the board (Firework Bay with its sun and the fireworks mirrored in
// the water, the stall, the tiki island, the challenge rounds' backdrops).
#include "shell/PLGame.h"
#include "shell/PLGameParts.h"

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

namespace {

// The backdrop tree of a campaign set's scenery; null for the others.
UIwidget* campaignBackdrop(Scenery scenery)
{
    switch (scenery) {
    case Scenery::FireworkBay: {
        UIwidget* scene = uiTree(uires::tree::TREE_FIREWORK_SCENE);
        return scene ? scene->findById(uires::wid::W_FIREWORK_BACKDROP) : nullptr;
    }
    case Scenery::SmoothieStall: return uiTree(uires::tree::TREE_SMOOTHIE_BACKDROP);
    case Scenery::TikiIsland: return uiTree(uires::tree::TREE_TIKI_BACKDROP);
    default: return nullptr;
    }
}

} // namespace

void PLGame::updateBackdrop(const LevelDef* def, int ms)
{
    const Scenery scenery = sceneryOf(def, current_);
    if (challengeBackdrop(def, current_)) {
        UIwidget* back = uiTree(uires::tree::TREE_CHALLENGE_BACKDROP);
        // The overlay shows only while the level screen draws it over the board.
        showWidget(back, uires::wid::W_CHALLENGE_OVERLAY, false);
        if (scenery == Scenery::MemoryPairs) {
            for (int id :
                 {uires::wid::W_CHALLENGE_BACK_A, uires::wid::W_CHALLENGE_BACK_B, uires::wid::W_CHALLENGE_BACK_C})
                showWidget(back, id, false);
            showWidget(back, uires::wid::W_CHALLENGE_PAIRS_BACK, true);
            if (back)
                back->update(ms);
        } else if (scenery == Scenery::PoppingStacks) {
            if (UIwidget* popping = uiTree(uires::tree::TREE_POPPING_BACKDROP))
                popping->update(ms);
            if (UIwidget* overlay = back ? back->findById(uires::wid::W_CHALLENGE_OVERLAY) : nullptr)
                overlay->update(ms);
        }
        return;
    }
    // The tiki island's backdrop is a still picture: it is drawn, never run.
    if (scenery != Scenery::TikiIsland)
        if (UIwidget* back = campaignBackdrop(scenery))
            back->update(ms);
}

void PLGame::drawBackdrop(QMGraphics* g, const LevelDef* def)
{
    const Scenery scenery = sceneryOf(def, current_);
    if (challengeBackdrop(def, current_)) {
        if (scenery == Scenery::MemoryPairs) {
            if (UIwidget* back = uiTree(uires::tree::TREE_CHALLENGE_BACKDROP))
                back->draw(g);
        } else if (scenery == Scenery::PoppingStacks) {
            if (UIwidget* popping = uiTree(uires::tree::TREE_POPPING_BACKDROP))
                popping->draw(g);
        }
        return;
    }
    if (UIwidget* back = campaignBackdrop(scenery))
        back->draw(g);
    if (scenery != Scenery::FireworkBay)
        return;
    // The level's sky keeps the moon of the map it came from; its water lies
    // far below that map's, so the moon's reflection is not drawn here.
    drawSun(g);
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
