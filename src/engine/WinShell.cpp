/*
 * Keeps the shell's state in one global object and answers questions about it. Requests only set
 * flags there for the message loop to act on.
 */
#include "engine/WinShell.h"
#include "engine/EngineState.h"

#include "platform/Events.h"
#include "platform/SystemLayer.h"
#include "platform/Window.h"

namespace WinShell {

std::atomic<bool> workerStop{false};

namespace {
State g_state;

// Goes through the substitute system layer when one is set, otherwise to the platform's event
// queue.
void postWake()
{
    if (g_state.system)
        g_state.system->postWake();
    else
        postWakeEvent();
}
} // namespace

State& state() { return g_state; }

void resetState()
{
    g_state = State();
    workerStop.store(false, std::memory_order_release);
}

const std::string& currentDirectory() { return g_state.currentDirectoryPath; }

Window* mainWindow() { return g_state.mainWindow; }

bool isFullScreen() { return g_state.fullScreen; }

bool is16Bit() { return g_state.colourDepth == 16; }

bool isMuted() { return g_state.muted; }

bool isActive() { return g_state.active; }

bool windowedAllowed() { return g_state.windowedAllowed; }

bool hasFullScreenModes() { return g_state.any16Modes || g_state.any32Modes; }

bool canToggleFullScreen() { return windowedAllowed() && hasFullScreenModes(); }

void requestQuit()
{
    // The flag is set before the wake event is posted, so the loop finds it when the event
    // arrives.
    g_state.quitRequested = true;
    postWake();
}

void requestFullScreenToggle()
{
    g_state.toggleRequested = true;
    postWake();
}

void requestCapture(int on)
{
    // Posts no wake event, so the request waits for whatever event comes next.
    g_state.captureRequested = true;
    g_state.captureOn = on != 0;
}

} // namespace WinShell
