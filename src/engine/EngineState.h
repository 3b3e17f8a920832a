#pragma once
// Returns the engine layer's program-wide state to its start: the shell
// state (WinShell), the settings with their stored copy and backup, and the
// game clock with its timer. The input object uiInput is the UI runtime's
// (ui/UIReset.h). New program-wide state of src/engine is added to
// resetEngineState (EngineState.cpp), and its file includes this header.
#include "platform/StateReset.h"

void resetEngineState();
PELNORA_REGISTER_STATE_RESET(StateLayer::Engine, resetEngineState);
