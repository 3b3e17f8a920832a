/*
 * Moves the game from one screen to the next and runs the fade that hides the change. A request
 * stores its target in ScreenState, then either completes at once or starts a fade-out. The
 * per-step check advances the fade and completes the switch once no fade is left. Completion
 * empties the UI, lets the old screen leave, enters the new one and, after a fade, starts its
 * fade-in.
 */
#include "shell/ScreenSwitch.h"

#include <cassert>

#include "engine/QMInput.h"
#include "fx/ShapeSet.h"
#include "puzzle/PuzzleGlobals.h"
#include "render/QMGraphics.h"
#include "render/QMSprite.h"
#include "render/QMSpriteDX.h"
#include "shell/ShellGlobals.h"
#include "shell/SubGame.h"
#include "state/GameSound.h"
#include "ui/UISequence.h"
#include "ui/UIwidget.h"

namespace {

constexpr int kFadeMs = 1000;
// The fade draws over everything without testing or writing depth, then puts
// back the screens' usual less-or-equal test.
constexpr int kFadeDepthMode = DepthTestOff | DepthWriteOff;
constexpr int kScreenDepthMode = 20;

// A quit is asked for by a deferred switch to a number that names no screen;
// only that makes the end of a fade-out with nothing pending end the game.
bool quitAsked = false;

// With OpenGL all textures go whatever the kind of switch; only the sprite path is told whether a
// fade came first.
void releaseTextures(bool afterFade)
{
    if (QMGraphics::currentType() == RendererOpenGL)
        deleteAllGLTextures();
    else
        releaseAllSpriteTextures(afterFade, false);
}

void completeSwitch(bool afterFade)
{
    clearUI();
    if (ScreenState::currentScreen)
        ScreenState::currentScreen->leave(0);
    ScreenState::previousScreen = ScreenState::currentScreen;
    ScreenState::currentScreen = ScreenState::pendingScreen;
    // Cleared before enter runs, so a switch that the new screen asks for while entering is kept
    // for a later step instead of being wiped here.
    ScreenState::pendingScreen = nullptr;
    if (uiContext)
        uiContext->listener = ScreenState::currentScreen;
    releaseTextures(afterFade);
    if (uiInput)
        uiInput->clearKeys();
    if (ScreenState::currentScreen) {
        ScreenState::currentScreen->enter(ScreenState::switchParam);
        if (afterFade)
            startFade(ScreenState::currentScreen->fadeInShape(), 1);
    }
}

void emptyPlayer(UISequencePlayer* player, UIwidget* root)
{
    if (!player)
        return;
    player->stopAll();
    player->advance(0);
    // The loop ends only when firstChild becomes null, so it relies on removeChild detaching the
    // child from the root.
    while (root && root->firstChild)
        root->removeChild(root->firstChild);
}

} // namespace

void switchSubGame(int which, void* param, bool immediate)
{
    // A level left in its last seconds must not carry its ticking clock to
    // the next screen: it fades out.
    setClockTick(0);
    LevelState::boardInputEnabled = 1;
    if (uiSequencePlayer)
        uiSequencePlayer->paused = false;
    ScreenState::requestedIndex = which;
    // A number outside 0 to 4 and an empty table slot both give null here, which the deferred path
    // below takes as a request to quit.
    ScreenState::pendingScreen = (which >= 0 && which < ScreenCount) ? ScreenState::subGames[which] : nullptr;
    ScreenState::switchParam = param;
    if (immediate) {
        // An immediate switch needs a screen to enter.
        assert(ScreenState::pendingScreen);
        quitAsked = false;
        completeSwitch(false);
        return;
    }
    // Set anew by each deferred request, so asking for a real screen before the fade ends
    // withdraws an earlier quit.
    quitAsked = ScreenState::pendingScreen == nullptr;
    if (ScreenState::currentScreen)
        startFade(ScreenState::currentScreen->fadeOutShape(), 0);
}

int requestedSubGame() { return ScreenState::requestedIndex; }

int previousSubGame()
{
    // Without this test a null previous screen would match the first empty slot of the table and
    // return its index.
    if (!ScreenState::previousScreen)
        return -1;
    for (int i = 0; i < ScreenCount; ++i)
        if (ScreenState::subGames[i] == ScreenState::previousScreen)
            return i;
    return -1;
}

void clearUI()
{
    emptyPlayer(uiSequencePlayer, uiMainRoot);
    emptyPlayer(uiGameSequencePlayer, uiGameRoot);
    if (uiSequencePlayer)
        uiSequencePlayer->paused = false;
    if (uiGameSequencePlayer)
        uiGameSequencePlayer->paused = false;
}

void startFade(ShapeSet* shape, int direction)
{
    if (ScreenFade::remaining > 0) {
        // There is one waiting place: a further request during the same fade replaces the one
        // already queued.
        ScreenFade::queued = true;
        ScreenFade::queuedShape = shape;
        ScreenFade::queuedDirection = direction;
        return;
    }
    ScreenFade::shape = shape;
    ScreenFade::direction = direction;
    ScreenFade::duration = kFadeMs;
    ScreenFade::remaining = kFadeMs;
}

void updateFade(int ms)
{
    if (ScreenFade::remaining > 0)
        ScreenFade::remaining -= ms;
    // The queued fade starts in the same step that ends the running one, so fadeFinished stays
    // false between them and a pending switch waits for both. Overshoot is dropped: with 16 ms
    // steps, 8 ms are left after 62 steps and -8 after the next, yet the queued fade still gets
    // its full 1000 ms.
    if (ScreenFade::queued && ScreenFade::remaining <= 0) {
        ScreenFade::queued = false;
        startFade(ScreenFade::queuedShape, ScreenFade::queuedDirection);
    }
}

bool fadeFinished() { return ScreenFade::remaining <= 0; }

int fadeDirection() { return ScreenFade::direction; }

void drawFade(QMGraphics* g)
{
    if (ScreenFade::remaining < 1)
        return;
    const float t = fadeOpening();
    g->setDepthMode(kFadeDepthMode);
    if (ScreenFade::shape) {
        ScreenFade::shape->draw(g, t * t);
    } else {
        g->setColour(0xFF000000u);
        // A fade-out with 250 ms left has t = 0.25, so alpha is 191 and the fill colour
        // 0xBF000000.
        const auto alpha = static_cast<Colour>((1.0f - t) * 255.0f);
        g->fillRectColour(alpha << 24, 0.0f, 0.0f, static_cast<float>(gameWidth()), static_cast<float>(gameHeight()));
    }
    g->setDepthMode(kScreenDepthMode);
}

// Meant for a running fade: remaining can end below zero, and the result then falls slightly
// outside 0 to 1. A fade-in with 250 ms left gives 0.75.
float fadeOpening()
{
    const float t = static_cast<float>(ScreenFade::remaining) / static_cast<float>(ScreenFade::duration);
    return ScreenFade::direction == 1 ? 1.0f - t : t;
}

bool updateScreenSwitch(int ms)
{
    updateFade(ms);
    if (!fadeFinished())
        return false;
    if (ScreenState::pendingScreen) {
        completeSwitch(true);
        return false;
    }
    // A finished fade-in leaves the direction at 1, so reaching its end does not count as a quit.
    if (fadeDirection() == 0 && ScreenState::previousScreen && quitAsked)
        return true;
    return false;
}

void resetScreenSwitch() { quitAsked = false; }
