#pragma once
// resetAppState() returns the application layer's program-wide state to its
// start: the frame clock of the loop (QMApplet.h). The run record of
// runApplication lives only while the run does. Program-wide state added to
// src/app is added to resetAppState (AppState.cpp), and the file that defines
// it includes this header.
#include "platform/StateReset.h"

void resetAppState();
PELNORA_REGISTER_STATE_RESET(StateLayer::App, resetAppState);
