#pragma once
// The puzzle controller interface every game implements, with the behaviour
// all games share: the level clock with its start delay and countdown, the
// goal, the combo, power-up points and the armed power-up cursor, the end
// test, and winning, losing and finishing a level.
#include <cstdint>

#include "puzzle/Tile.h"
#include "puzzle/PuzzleReset.h"

class QMGraphics;
class LevelDef;
class StackHand;
class StackFrame;
class SubImage;
class Pop;
class HudPowerup;
class UIwidget;

// The contract between a controller and its callers. Everything runs on the
// main thread inside the fixed 16 ms step. The level screen (shell/PLGame)
// owns one controller per game, made by games/GameFactory's makeController,
// and sets `currentGameManager` to the running one.
//
// Called by the level screen:
// - setup (level): when a level starts, after the pops and effects were
//   cleared and resetScore ran (on a new game). It builds the board, registers
//   the pop managers its pictures use (the first registered is the default for
//   new tiles) and starts the game's music and sequences; startClock follows.
// - update (dt), then updateSpeed (endless levels only), tickClock (dt) and
//   checkLevelEnd () once per step; update (0) and tickClock (0) while a popup
//   shows. checkLevelEnd's answer is not used: the game calls onLevelWon,
//   onLevelLost and finishLevel itself, and the screen reads LevelState.
// - draw (g) between the pops behind and the pops in front; drawOverlay (g)
//   over them; drawLate (g) after the effect layers; drawPowerupCursor (g) last.
// - onCommand (id): every UI event id the screen does not handle itself (the
//   game's buttons, its tutorial's pages).
// - continuesAfterResults (): whether the results' continue (UI event 5) goes
//   to onCommand (a between-levels page) rather than back to the map.
// - onQuit (): the player quit the level from the pause page.
// Called by the board (puzzle/Stack, StackFrame, Feeding, Completion):
// - makeTile, makeTileAvoiding (cell), recycleTiles (list): the feeders ask for
//   pieces and give back the ones they could not place.
// - reportCleared (kind, tile) and onPictureCompleted (kind, tile): a reported
//   picture (its first cell's tile hid, or a special tile was removed), in that
//   order; onCleared is the game's answer to the report (true: the game takes
//   the pop, and release (pop) frees it). onTileCleared (): a single tile
//   destroyed by a blast.
// - onFeedFinished (): the frame's push budget ran out. onBoardEmpty (): the
//   game's own test of an empty board.
// The board's rules a game may change, asked through puzzle's boardrules
// (below) of the controller of the tile's board:
// - rowTolerance (): by the completion pass (isPieceComplete, joinPiece) for
//   every pair of vertically neighbouring cells it tests, how many rows apart
//   they may lie and still meet.
// - announcePoppedTile (tile, quiet): by popPiece, once for each tile of a
//   picture the completion pass sends off (copies excepted), as the tile
//   starts popping; quiet is set in a challenge round's silent pass and when
//   a held picture is sent off again. The default flies the tile's coin, if
//   it has one and the pass is not quiet, to the score.
// - burstCoin (tile): by the column, when a bursting tile's fuse runs out or
//   a blast destroys a tile, before the tile goes. The default flies a coin
//   to the score.
// - playComboSound (index): by addCombo, as the combo rises (index 0 to 5).
// - combosLapse (): by tickClock every step; false keeps the combo running
//   until the game resets it.
// - showsLinks (): by the tiles, as they draw (the links between joined
//   pieces, while LevelState::showLinks is set) and as a join breaks (the
//   break's spark).
// Called by the clock (tickClock): begin () when the countdown ends (the
// board's first rows, or setupTutorialBoard on a tutorial level), then
// updateTutorial (dt) every step while the tutorial runs instead of the clock;
// canShowResults () before the results panel opens; showCombo and resetCombo.
// What a game may touch: its own board and hand, the tile queue, LevelState and
// the program-wide values of its own folder; the widgets through their slots
// and setters; the shell only through levelHooks and games/GameHooks.h. It
// never deletes the level (LevelState::level belongs to the campaign) and
// never switches screens itself.
class GameManager {
public:
    GameManager();
    GameManager(const GameManager&) = delete;
    GameManager& operator=(const GameManager&) = delete;

    virtual void resetCombo();
    virtual void showCombo();
    virtual ~GameManager();
    virtual void clearLevel() {}
    virtual void update(float dt) = 0;
    virtual void draw(QMGraphics* g) = 0;
    virtual void drawOverlay(QMGraphics*) {}
    virtual void drawLate(QMGraphics*) {}
    virtual void drawPowerupCursor(QMGraphics* g);
    virtual void press(float x, float y) = 0;
    virtual void begin();
    virtual void setupTutorialBoard() {}
    virtual void updateTutorial(float) {}
    virtual void setup(LevelDef* level);
    virtual void resetScore();
    virtual void addRow(float) {}
    virtual void addTwoRows() {}
    virtual bool onBoardEmpty() { return false; }
    virtual void addScore(int points);
    virtual bool canShowResults() { return true; }
    virtual void updateSpeed() {}
    virtual bool reportCleared(int kind, Tile* tile);
    virtual bool onCleared(int, Tile*) { return false; }
    virtual void release(Pop* pop);
    // The stars the level earned, 1 to 3.
    virtual int starRating() { return 3; }
    virtual bool checkLevelEnd();
    virtual void onLevelWon();
    virtual void onLevelLost();
    virtual bool finishLevel();
    virtual void onPictureCompleted(int, Tile*) {}
    virtual void onTileCleared() {}
    virtual bool isBusy() { return false; }
    virtual Tile* makeTile();
    virtual Tile* makeTileAvoiding(SubImage* cell);
    virtual void recycleTiles(TileList* list);
    virtual void onFeedFinished() {}
    virtual void onCommand(int) {}
    // Whether the controller takes the results' continue itself (its
    // between-levels page) instead of the level screen leaving for the map.
    virtual bool continuesAfterResults() { return false; }
    virtual void onQuit() {}
    // Whether the game pays a level's award in play (the firework game's
    // Blueprint): on a level whose set waits for its award
    // (LevelDef::awaitsAward) a won level is completed only once it is paid.
    // A game that pays none completes every level it wins.
    virtual bool paysAwards() { return false; }

    // The board's rules (see the contract above).
    virtual float rowTolerance() { return 1.01f; }
    virtual void announcePoppedTile(Tile* tile, bool quiet);
    virtual void burstCoin(const Tile* tile);
    virtual void playComboSound(int index);
    virtual bool combosLapse() { return true; }
    virtual bool showsLinks() { return false; }

    void startClock(float limit);
    void tickClock(float dt);
    void tickCombo(float dt);
    int addCombo();
    static bool isGoalMet();
    static void decrementGoal();
    void clearClearedList();
    // Deletes the carried hand and clears the pointer, in one place.
    void dropHand();
    // Every tile of the hand shatters and the hand goes.
    void shatterHand();

    static void addPowerupPoints(int n);
    static bool spendPowerupPoints(int n);
    static int powerupPoints();
    static void armPowerup(HudPowerup* button);
    static bool consumeArmedPowerup();
    static void setWidgetEnabled(UIwidget* w, bool on);

    TileList tileQueue;
    StackHand* hand = nullptr;
    int cleared[32];
    int clearedCount = 0;
};

// The board's rules for a tile: those of its board's controller, of the
// running controller (currentGameManager) for a tile on no board or a board
// without one, or GameManager's defaults while none runs. The board code
// asks these.
namespace boardrules {
float rowTolerance(const Tile* tile);
void announcePoppedTile(Tile* tile, bool quiet);
void burstCoin(const Tile* tile);
bool showsLinks(const Tile* tile);
} // namespace boardrules

// Glows queued while the board draws, drawn and emptied by drawQueuedGlows.
struct QueuedGlow {
    uint32_t colour;
    float x, y, size;
};
constexpr int kMaxQueuedGlows = 100;
void queueGlow(uint32_t colour, float x, float y, float size);
void drawQueuedGlows(QMGraphics* g);
int queuedGlowCount();
// Empties the queue without drawing it.
void clearQueuedGlows();

// What the level's end asks of the rest of the game (profile saves, the
// campaign's completed marks, the results panels, UI sequences, the game
// cursor). The shell installs the real ones; each may be left empty.
struct LevelHooks {
    void (*markCurrentLevelCompleted)() = nullptr;
    bool (*currentLevelCompleted)() = nullptr;
    void (*saveProfile)() = nullptr;
    void (*showStatsPanel)(int boardMode, bool won) = nullptr;
    void (*startSequence)(int index) = nullptr;
    bool (*sequenceBusy)() = nullptr;
    void (*snapshotScreen)() = nullptr;
    void (*setGameCursorHidden)(bool hidden) = nullptr;
    float (*gameCursorAlpha)() = nullptr;
    void (*attachTree)(int tree) = nullptr;
    int (*volcanoDifficulty)() = nullptr;
    // A volcano challenge's introduction, shown by the game at set-up.
    void (*showChallengeIntro)() = nullptr;
    // The mouse in game coordinates and whether it lies inside the window.
    bool (*mouseInGame)(float& x, float& y) = nullptr;
    // A firework pop has burst: the first tile of its chain (the pop's copy,
    // alive only for the call). The firework controller counts the rocket.
    void (*recordCompletedChain)(Tile* first) = nullptr;
};
inline LevelHooks levelHooks;
