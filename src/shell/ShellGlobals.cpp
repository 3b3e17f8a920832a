/*
 * Holds the shell's shared UI pointers and loader flags, answers the surface size, starts layout
 * sequences by index, and puts the shell's program-wide state back to its start values. The reset
 * assigns the values it can reach directly and calls a reset function for state that other sources
 * keep to themselves. It runs no screen's leave method.
 */
#include "shell/ShellGlobals.h"
#include "ui/UISequence.h"
#include "ui/UIResourceSet.h"

#include "shell/Frontend.h"
#include "shell/Game.h"
#include "shell/LoadedAssets.h"
#include "shell/Loader.h"
#include "shell/MapMode.h"
#include "shell/PLGame.h"
#include "shell/ScreenSwitch.h"
#include "shell/VolcanoMode.h"

GameHost* gameHost = nullptr;

UIcontext* uiContext = nullptr;
UISequencePlayer* uiSequencePlayer = nullptr;

namespace {
void startOn(UISequencePlayer* player, int index)
{
    if (player && uiResources)
        if (UISequence* s = uiResources->sequences.get(index))
            player->startNow(s);
}
} // namespace

void startScreenSequence(int index) { startOn(uiSequencePlayer, index); }
// The player is read at each call, so a start made after a reset finds null and does nothing. Its
// definition comes below; the header's extern declaration makes it usable here.
void startGameSequence(int index) { startOn(uiGameSequencePlayer, index); }
UISequencePlayer* uiGameSequencePlayer = nullptr;
UIwidget* uiGameRoot = nullptr;

std::atomic<std::uint8_t> loaderFinished{0};
std::atomic<std::uint8_t> loaderFailed{0};

// The host is asked on every call and nothing is cached here, so callers get whatever size it
// reports at that moment.
int gameWidth() { return gameHost ? gameHost->width() : 800; }

int gameHeight() { return gameHost ? gameHost->height() : 600; }

void resetShellState()
{
    // The loop variable is a reference to the slot itself; a plain copy would leave the table
    // unchanged.
    for (SubGame*& s : ScreenState::subGames)
        s = nullptr;
    ScreenState::currentScreen = nullptr;
    ScreenState::previousScreen = nullptr;
    ScreenState::pendingScreen = nullptr;
    ScreenState::requestedIndex = -1;
    ScreenState::switchParam = nullptr;
    ScreenFade::remaining = 0;
    // Kept above zero even with no fade running, because fadeOpening divides by it.
    ScreenFade::duration = 1000;
    ScreenFade::direction = 0;
    ScreenFade::shape = nullptr;
    ScreenFade::queued = false;
    ScreenFade::queuedShape = nullptr;
    ScreenFade::queuedDirection = 0;
    // The quit flag is private to the screen switch's source, so it can only be cleared through
    // this call.
    resetScreenSwitch();

    // The UI objects of the run are the game's; its shut-down frees them.
    uiContext = nullptr;
    uiSequencePlayer = nullptr;
    uiGameSequencePlayer = nullptr;
    uiGameRoot = nullptr;

    Game::resetState();
    // The loaded assets are freed by releaseLoadedResources at the game's
    // shut-down; here their slots only forget them.
    for (QMWave*& w : LoadedAssets::samples)
        w = nullptr;
    for (QMOggStream*& m : LoadedAssets::music)
        m = nullptr;
    LoadedAssets::whiteImage100 = LoadedAssets::whiteImage103 = LoadedAssets::whiteImage101 = nullptr;
    // With both flags at zero neither outcome is recorded, so the result of an earlier load is not
    // taken for that of the next.
    loaderFinished.store(0);
    loaderFailed.store(0);
    resetLoaderState();

    FrontState::hour = FrontState::savedHour = 23.0f;
    FrontState::clockRunning = true;
    FrontState::shadowBaseline = 800.0f;

    // Static members outlive the screen objects, so without these assignments a second run in the
    // same process could start from what the first left behind.
    MapMode::viewIndex = 0;
    MapMode::scroll = MapMode::target = 0;
    MapMode::pendingClick = -1;
    MapMode::unlockStep = MapMode::unlockFrom = MapMode::unlockTo = 0;
    MapMode::awardPopupState = -1;
    MapMode::hintTimer = -1;
    MapMode::levelInfoFade = 0;
    MapMode::replayKeepsSelection = false;
    MapMode::startedWithAlternate = false;
    MapMode::firstUnlockPending = false;
    MapMode::buttonGlow = nullptr;
    MapMode::buttonRise = nullptr;
    MapMode::burstsDone = nullptr;
    MapMode::sparklesDone = nullptr;

    PLGame::levelQuit = false;
    PLGame::shopScreenShown = false;
    PLGame::spotlightFlicker = 1.0f;

    VolcanoMode::cameraPitch = 0.0f;
    VolcanoMode::cameraYaw = 0.0f;
    forgetChallenge();
}
