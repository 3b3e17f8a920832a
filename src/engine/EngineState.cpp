/*
 * Resets the engine's shared state in one call, setting the defaults before the settings backup.
 */
#include "engine/EngineState.h"

#include "engine/GameClock.h"
#include "engine/Settings.h"
#include "engine/WinShell.h"

void resetEngineState()
{
    WinShell::resetState();
    Settings::setDefaults();
    Settings::backup();
    GameClock::setTimer(nullptr);
    GameClock::last = 0;
    GameClock::total = 0;
}
