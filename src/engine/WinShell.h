#pragma once
// The shell's program-wide state and the requests the rest of the program
// makes of it. The start-up routine, the message loop and the window
// procedure that act on this state live in the application (app/); this part
// sits low so that the renderers and the UI can read and request.
// Main thread only, except workerStop.
#include <atomic>
#include <string>

class Window;
class SystemLayer;
class QMApplet;
class Semaphore;

namespace WinShell {

struct State {
    SystemLayer* system = nullptr; // null: the real system
    std::string currentDirectoryPath;
    Window* mainWindow = nullptr; // null while it is being re-created
    bool fullScreen = true;
    int colourDepth = 32; // 16 or 32
    bool windowedAllowed = true;
    int modeIndex = 1; // entry of the display-mode table, 800x600 first
    int gameWidth = 800;
    int gameHeight = 600;
    bool any16Modes = false;
    bool any32Modes = false;
    bool active = true;
    bool muted = false;
    bool useOpenGL = false;
    bool switching = false;
    bool minimisedByShell = false;
    bool windowReady = true;
    bool starting = true;
    bool shown = false;
    bool skipActivation = true;
    bool errorShown = false;
    bool powerSuspended = false;
    int iconicDebounce = 0;
    // The main window is the one a refused full screen left in its place.
    bool fallbackWindow = false;
    bool toggleRequested = false;
    bool quitRequested = false;
    bool captureRequested = false;
    bool captureOn = false;
    int clientSizeW = 0; // remembered by the 4:3 sizing rule
    int clientSizeH = 0;
    // Times the system asked for the window's picture again (exposed).
    unsigned exposures = 0;
    QMApplet* applet = nullptr;
    Semaphore* semaphore = nullptr;
};

State& state();
// Back to the values at program start (a fresh run, or a test).
void resetState();

const std::string& currentDirectory();
Window* mainWindow();
bool isFullScreen();
bool is16Bit();
bool isMuted();
bool isActive();
bool windowedAllowed();
bool hasFullScreenModes();
bool canToggleFullScreen();

// Requests served by the message loop after its next event; the first two
// post a wake event so that one arrives at once.
void requestQuit();
void requestFullScreenToggle();
void requestCapture(int on);

// Read by worker threads: clear during the run, set after it.
extern std::atomic<bool> workerStop;

} // namespace WinShell
