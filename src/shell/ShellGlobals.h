#pragma once
// Program-wide state of the game shell: the host surface, the screen table
// with the switch and fade state, and the loader's two flags. Main thread
// only, except the flags, which the loader thread publishes.
//
// resetShellState() returns all of the shell's program-wide state to its
// start: the values here, the game object's (Game.h), the loaded assets'
// slots (LoadedAssets.h; the game's shut-down frees what they hold), the
// loader's path, error and timings, and the screens' values kept across
// visits (FrontState, MapMode, PLGame and VolcanoMode statics, the screen
// switch, the chosen challenge). Program-wide state added to src/shell is
// added to resetShellState (ShellGlobals.cpp), and the file that defines it
// (for an inline variable, its header) includes this one. The screens' own
// pointers to themselves (theMap, getPLGame, volcanoScreen) follow the
// screen objects' lives and are left to them.
#include <atomic>
#include <cstdint>

#include "platform/StateReset.h"

class SubGame;
class ShapeSet;
class UISequencePlayer;
class UIwidget;
struct UIcontext;

// What the game needs of the application that runs it: the size of the
// surface every screen covers and how each frame is cleared.
class GameHost {
public:
    virtual ~GameHost() = default;
    virtual int width() const = 0;
    virtual int height() const = 0;
    virtual void setClearFlags(int flags) = 0;
    // Every screen clears to its colour when it is entered.
    virtual void setClearColour(std::uint32_t colour) = 0;
};

// The host of the running game; null outside a run (sizes then read 800 x 600).
extern GameHost* gameHost;
int gameWidth();
int gameHeight();

// Screen numbers of switchSubGame.
enum ScreenIndex : int {
    ScreenFrontend = 0,
    ScreenMap = 1,
    ScreenProfile = 2,
    ScreenLevel = 3,
    ScreenVolcano = 4,
    ScreenCount = 5,
};

struct ScreenState {
    static inline SubGame* subGames[ScreenCount] = {};
    static inline SubGame* currentScreen = nullptr;
    static inline SubGame* previousScreen = nullptr;
    static inline SubGame* pendingScreen = nullptr;
    static inline int requestedIndex = -1;
    static inline void* switchParam = nullptr;
};

// The screen fade: one running fade and at most one queued behind it.
struct ScreenFade {
    static inline int remaining = 0; // ms; the fade runs while above 0
    static inline int duration = 1000;
    static inline int direction = 0; // 0 fade-out, 1 fade-in
    static inline ShapeSet* shape = nullptr;
    static inline bool queued = false;
    static inline ShapeSet* queuedShape = nullptr;
    static inline int queuedDirection = 0;
};

// The UI objects of the running game, made after the load.
extern UIcontext* uiContext;
extern UISequencePlayer* uiSequencePlayer;
extern UISequencePlayer* uiGameSequencePlayer;
// Starts sequence `index` of the layout at once on the screen's sequence
// player, or on the game's (the level's board and HUD); nothing when the
// player or the sequence is missing.
void startScreenSequence(int index);
// The puzzle core's hooks on the game cursor, screen sequences, the layout's
// trees and the mouse; each only where none is installed yet.
void installShellLevelHooks();
void startGameSequence(int index);
// The game's own root beside uiMainRoot: the level screen's HUD lives here.
extern UIwidget* uiGameRoot;

// Written once each by the loader thread (release), polled by the main
// thread (acquire); exactly one of them ends up set.
extern std::atomic<std::uint8_t> loaderFinished;
extern std::atomic<std::uint8_t> loaderFailed;

// Back to program start: no screens, no fade, no UI objects, no loaded
// assets (the game's shut-down and the tests).
void resetShellState();
PELNORA_REGISTER_STATE_RESET(StateLayer::Shell, resetShellState);
