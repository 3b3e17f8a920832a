#pragma once
// The tiki totem game: tiki pictures (two or more cells stacked in a column)
// are built on a board of tiki columns fed from below by push tubes, which
// the player fires with six arrow buttons and the board fires itself as its
// push warnings run out. A completed tiki lowers the goal by its size and
// flies to the tower at the left, where matching tikis in a row release
// their powers; those call back here to lower the goal, pay money and stop
// the clock, scaled by the two multipliers this game owns. Bomb and Volcano
// Tikis blast the tiles around them. Before a level the player may buy power
// levels in the power shop; the first level is a scripted tutorial.
#include <cstdint>

#include "puzzle/BoardArt.h"
#include "puzzle/GameRun.h"
#include "puzzle/StackGame.h"
#include "state/TileKinds.h"

class GameParams;
class TikiFrame;
class Tile;
class TilePicture;
class UIwidget;
struct TikiRun;

// The shop page's item of a power (null outside 0..8 or without the layout).
UIwidget* tikiPowerWidget(int power);

class TikiGame : public StackGame {
public:
    TikiGame();
    ~TikiGame() override;

    void showCombo() override;
    void clearLevel() override;
    void update(float dt) override;
    void draw(QMGraphics* g) override;
    void drawOverlay(QMGraphics* g) override;
    void drawLate(QMGraphics* g) override;
    void begin() override;
    void setupTutorialBoard() override;
    void updateTutorial(float dt) override;
    void setup(LevelDef* level) override;
    void addRow(float row) override;
    void addTwoRows() override;
    bool onBoardEmpty() override;
    void addScore(int points) override;
    bool canShowResults() override;
    void updateSpeed() override;
    bool onCleared(int kind, Tile* tile) override;
    void onTileCleared() override;
    bool isBusy() override;
    Tile* makeTile() override;
    void onCommand(int id) override;
    // Every tiki that leaves pays three by a coin to the score counter in
    // the corner, after its own coin.
    void announcePoppedTile(Tile* tile, bool quiet) override;
    // A burst or blasted tiki's coin flies to the corner too.
    void burstCoin(const Tile* tile) override;
    // The tiki board's combo is heard through its pops.
    void playComboSound(int) override {}
    // The results' continue leads to the tiki game's own between-levels page.
    bool continuesAfterResults() override { return true; }

    // Lowers the goal by n times the whole part of the target multiplier
    // plus one, to 0 at least; an endless level then starts its goal over
    // and pays five coins.
    void lowerGoal(int n);
    // The board as a tiki frame (null outside a level).
    TikiFrame* tikiBoard() const;

    // The power shop: opened by the set-up in front of the paused level, kept
    // up to date while it shows, closed by its Play button.
    void openShop();
    void updateShop(float dt);
    void closeShop();
    // A power the player chose: only an unlocked one the money reaches opens
    // the confirmation dialog with its texts.
    void selectPower(int power);
    // Buys a level of the chosen power when the money still reaches it; the
    // choice is gone either way.
    void usePower();
    // The price with thousands separators into the power's price caption.
    static void setPowerPriceText(int power, int price);
    // The info panel's next item (null: the shop's own texts).
    static void setShopInfoTarget(UIwidget* w, bool resetFade);

    // The running level's record (TikiRun, below): the level screen's while
    // a tiki level runs, else the game's idle one.
    static TikiRun& run();

    // What stays program-wide, carried from one level to the next:
    // - the request that the next set-up open the power shop: the
    //   between-levels page sets it before that level (and its record)
    //   starts;
    static inline bool shopRequested = false;
    // - the shop's info panel: its alpha (0..1), whether it is fading in,
    //   the item it shows and the one it shows next. It mirrors the panel of
    //   the loaded shop page, which keeps its alpha and texts from one
    //   opening to the next, so an opening picks up the fade where the last
    //   one left it;
    static inline float shopInfoFade = 0;
    static inline bool shopInfoFadingIn = false;
    static inline UIwidget* shopInfoShown = nullptr;
    static inline UIwidget* shopInfoTarget = nullptr;
    // - a seam, not state: starts one money spark of the tiki powers (paying
    //   a point into the score on arrival) after the delay; null leaves the
    //   combo's sparks out.
    static inline void (*spawnMoneySpark)(float x, float y, float delay) = nullptr;

    // Back to the values of program start.
    static void resetState();
    // Clears the tutorial entry of a tile that is being deleted.
    static void forgetTile(Tile* tile);

private:
    void drawMultiplier(QMGraphics* g, float x, float y, int value);
    void announceMultiplier(float x, float y, int value, int shown);
    void announceHudChanges();
    void drawTimeStop(QMGraphics* g, float x, float y);
    void updateHud();
    void showLevelTips(LevelDef* level);
    // The tutorial's hint bubble at a tile, or at a screen point.
    void hintAt(int string, const Tile* at);
    void hintAtPoint(int string, float x, float y, bool withIcon);
    void tutorialStackingHints();
    void tutorialTowerStep();
    // The lesson's steps, in order (updateTutorial's table).
    void lessonIntro();
    void lessonHalves();
    void lessonFeed();
    void lessonClear();
    void lessonTowerDrop();
    void lessonCombo();
    void lessonDone();
    void dropTowerPuzzle();
    Tile* tutorialTile(int picture, int row);
};

// Chances and table sizes the tests read.
namespace tiki {
// Where the tiki board's coins fly to: the tower's points.
constexpr float kTikiCoinTargetX = 64, kTikiCoinTargetY = 64;
constexpr float kBombTikiChance = 0.1f;
constexpr float kVolcanoTikiChance = 0.25f;
constexpr int kFirstArrow = 208;
// Where the multipliers show: the money one right of the plaque's score, the
// goal one below the plaque.
constexpr float kMoneyMultiplierX = 144, kMoneyMultiplierY = 34;
constexpr float kTargetMultiplierX = 144, kTargetMultiplierY = 194;
constexpr int kArrows = 6;
// The picture a bond puts on a tile of picture `own`: the level's kinds drawn
// at random until one shows another picture; null when none does.
TilePicture* bondPicture(const GameParams* p, const TilePicture* own);
} // namespace tiki

// The running tiki level: the power effects read and write the two
// multipliers, the shop the selection, the tutorial its pieces.
struct TikiRun : GameRun {
    float moneyMultiplier = 0;
    float targetMultiplier = 0;
    // What the HUD showed at the last step, to announce a change.
    float shownMoneyMultiplier = 0;
    float shownTargetMultiplier = 0;
    float shownTimeStop = 0;
    float bonusClears = 0;
    int selectedPower = -1;
    // The HUD's and the shop's texts, written before each use.
    char16_t text[256] = {};
    // The tutorial's pieces A to F; an entry is cleared when its tile goes.
    Tile* tutorialTiles[6] = {};
    // The flicker of the HUD texts: its own sequence, moved on once a step
    // from the level's start, so the game's random numbers never depend on
    // it and a frame drawn at a step of a level looks the same however many
    // frames came before it.
    static constexpr uint32_t kFlickerStart = 12345;
    uint32_t flickerSeed = kFlickerStart;
    float hudFlicker = 1.0f;
};

inline TikiRun& TikiGame::run() { return gameRun<TikiRun>(); }
