#pragma once
// One reset per layer returns that layer's program-wide state to its values
// at program start: the program's end (runApplication) runs those of the
// game's layers, fx and above, and the tests' main runs every linked layer's
// reset after each test, so a run that follows another in the same process
// starts as the first one did.
//
// The registry sits in the lowest layer so that code below a layer (the
// tests' main) can run its reset without including it. Each layer registers
// its reset with PELNORA_REGISTER_STATE_RESET in the header that declares it;
// that header is included by every file that defines the layer's state, so a
// program that links any of the state also registers the reset that returns
// it to its start.

enum class StateLayer : int {
    Platform,
    Engine,
    Render,
    Audio,
    Ui,
    Fx,
    State,
    Puzzle,
    Widgets,
    Games,
    Shell,
    App,
    Count,
};

using StateResetFn = void (*)();

// Records the layer's reset (registering it again changes nothing). Returns true.
bool registerStateReset(StateLayer layer, StateResetFn reset);
// Whether the layer's reset is registered in this program.
bool stateResetRegistered(StateLayer layer);
// Runs the registered resets of the layers from `lowest` up, the highest
// layer first (an upper layer's reset may still look at the lower state).
void runStateResets(StateLayer lowest = StateLayer::Platform);

#define PELNORA_REGISTER_STATE_RESET(layer, fn) inline const bool fn##Registered = registerStateReset(layer, fn)

// ---- The platform layer's own state: the main thread's random generator
// (back to seed 1 for the calling thread), the software device's test seams,
// the installed clipboard and the message-box sink. New program-wide state of
// src/platform is added to resetPlatformState (StateReset.cpp).
void resetPlatformState();
PELNORA_REGISTER_STATE_RESET(StateLayer::Platform, resetPlatformState);
