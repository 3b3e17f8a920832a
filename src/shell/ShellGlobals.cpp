#include "shell/ShellGlobals.h"

#include "shell/ScreenSwitch.h"

GameHost* gameHost = nullptr;

UIcontext* uiContext = nullptr;
UISequencePlayer* uiSequencePlayer = nullptr;
UISequencePlayer* uiGameSequencePlayer = nullptr;
UIwidget* uiGameRoot = nullptr;

std::atomic<std::uint8_t> loaderFinished{0};
std::atomic<std::uint8_t> loaderFailed{0};

int gameWidth() { return gameHost ? gameHost->width() : 800; }

int gameHeight() { return gameHost ? gameHost->height() : 600; }

void resetShellState()
{
    for (SubGame*& s : ScreenState::subGames)
        s = nullptr;
    ScreenState::currentScreen = nullptr;
    ScreenState::previousScreen = nullptr;
    ScreenState::pendingScreen = nullptr;
    ScreenState::requestedIndex = -1;
    ScreenState::switchParam = nullptr;
    ScreenFade::remaining = 0;
    ScreenFade::duration = 1000;
    ScreenFade::direction = 0;
    ScreenFade::shape = nullptr;
    ScreenFade::queued = false;
    ScreenFade::queuedShape = nullptr;
    ScreenFade::queuedDirection = 0;
    resetScreenSwitch();
}
