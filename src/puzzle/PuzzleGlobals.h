#pragma once
// Program-wide state of the puzzle core: the running level's state, the board
// press, the tube widgets, the live-coin count and the completion keys. Every
// board, tile and controller reads these; all of it lives on the main thread.
// resetPuzzleState (puzzle/PuzzleReset.h) returns all of it to its start: a
// value added here is added there too.
#include <cstdint>
#include "puzzle/PuzzleReset.h"

class LevelDef;
class HudPowerup;
class Tile;
class Stack;
class StackFrame;
class GameManager;
class UIwidget;

// The running level. The record is a group of globals; setup and the clock
// write it (GameManager), the board, the effects and the widgets read it.
struct LevelState {
    static inline LevelDef* level = nullptr;
    static inline float timeLeft = 0, timeLeftPrev = 0;
    static inline float elapsed = 0, elapsedPrev = 0;
    static inline float startDelay = 0;
    static inline float countdown = 0;
    static inline int clockRunning = 0;
    static inline int goalStart = 0, goalLeft = 0;
    static inline int goalless = 0;
    static inline int comboCount = 0;
    static inline float comboTimer = 0;
    static inline float comboWindow = 1.0f;
    static inline float speedFactor = 1.0f;
    static inline int difficultyMultiplier = 1;
    static inline int powerupPoints = 0;
    static inline HudPowerup* armedPowerup = nullptr;
    static inline float powerupCursorPhase = 0;
    static inline float cursorWobble = 1.0f;
    static inline uint8_t won = 0, lost = 0, finished = 0;
    static inline uint8_t paused = 0;
    static inline uint8_t shopOpen = 0;
    static inline uint8_t resultsRequested = 0;
    static inline uint8_t tutorialActive = 0;
    static inline int tutorialStep = 0;
    static inline uint8_t feedEnabled = 0;
    static inline uint8_t savedFeedEnabled = 0;
    static inline float timeStopLeft = 0;
    static inline uint8_t timeStopActive = 0;
    static inline uint8_t recycleTiles = 0;
    static inline uint8_t silentClears = 0;
    static inline int offerItemId = 0;
    static inline uint8_t boardInputEnabled = 1;
    static inline int maxColumnHeight = 12;
    static inline float spareTimer = 0;
    static inline uint8_t showLinks = 1;
    static inline float tileWidth = 72, tileHeight = 36;

    // Back to the values of program start (the puzzle's reset, tests and
    // the harness).
    static void resetToStart();
};

// Whether the running level is won or lost.
inline bool levelDecided() { return LevelState::won || LevelState::lost; }

// The press of the current frame (set by StackFrame::press, cleared by the
// controllers and whenever the pressed tile leaves the board).
struct PressState {
    static inline Tile* tile = nullptr;
    static inline Tile* baseTile = nullptr;
    static inline Tile* partnerTile = nullptr;
    static inline Stack* column = nullptr;
    static inline StackFrame* frame = nullptr;
};
void clearPressState();
// Clears the press when it points at the tile (the tile is leaving).
void forgetPressedTile(const Tile* tile);

// The launch tubes the board draws behind and in front of its columns and
// whether it draws the tube bands: chosen by every frame as it is made, from
// the running level and what the games registered (registerFrameTubes,
// puzzle/StackFrame.h); a null widget draws nothing.
inline uint8_t showTubes = 0;
inline UIwidget* tubeBack = nullptr;
inline UIwidget* tubeFront = nullptr;

// Live tiles that carry a counted coin; makers refuse coins at 5 or more.
inline int tileCoinCount = 0;
constexpr int kMaxTileCoins = 5;

// Key of the next pop (16 bits, wrapping; back to 0 with the puzzle's
// reset) and the coin stagger of the picture being sent off.
inline uint16_t chainCounter = 0;
inline float coinDelay = 0;

// The controller of the running level (set by the level screen).
inline GameManager* currentGameManager = nullptr;

// Kind ids, game kinds and board modes: state/TileKinds.h.
