#pragma once
// The Smoothie Stall. The player lifts whole fruit pictures from a six-column
// board fed by tubes from below and drops them into a blender of two fruit
// slots; customers queue at a counter of three to five spots and order
// smoothies from the level's menu; clicking a customer whose order the blender
// holds pours it into a glass that flies to them, and they pay the recipe's
// price and a tip graded by their mood. The score is money in cents. A level
// is won by reaching the first star target before the clock runs out and the
// last customer has left.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "games/stall/SmoothieRecipe.h"
#include "games/stall/StallShop.h"
#include "puzzle/BoardArt.h"
#include "puzzle/GameRun.h"
#include "puzzle/PushIn.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "render/UIrect.h"
#include "state/TileKinds.h"

class FruitGame;
struct FruitRun;
class EFFECT_MoneyText;
class TilePicture;
class QMGraphics;

// The profile's stall features are the bits of stallfeature (StallShop.h).
namespace stall {
inline constexpr int kCustomerKinds = 7;
inline constexpr int kSpots = 5;
inline constexpr int kBatteryKind = 0x500;
inline constexpr int kRecipeKind = 0x501;
inline constexpr int kIceKind = 0x81;
// Where a glass waits beside the blender, and the ice bucket.
inline constexpr float kGlassX = 74, kGlassY = 375;
inline constexpr float kBlenderLeftOf = 145;
// How far above its order card's top a customer's picture tree stands.
inline constexpr float kFigureLift = 112;
float drainRate(int kind);
float tipRate(int kind);
// The patience (0..2) and tip (0..2) gauge frames of a customer kind.
int patienceGauge(int kind);
int tipGauge(int kind);
// The birth colour of an iced glass's trail particle for the draw k (0..1):
// opaque, blue full, red and green rising with k.
uint32_t icedTrailColour(float k);
} // namespace stall

class Customer {
public:
    explicit Customer(const SmoothieRecipe* order, int kindMask);

    void setOrder(const SmoothieRecipe* order);
    // False when the customer has left and is to be deleted.
    bool update(float dt, FruitGame& game);
    // A glass reached the customer: pays and grades. False for a wrong recipe.
    bool serve(bool iced, const SmoothieRecipe* poured, FruitGame& game);
    void boost(float amount);
    void giveUp();
    float orderFit();
    void resetMatch();
    bool wants(int kind);
    void count(int kind);
    void checkComplete();
    bool hitTest(float px, float py) const;
    // The bubble's top left corner as drawn.
    void bubblePos(float& bx, float& by) const;
    // Where the customer's picture shows over its order card (the picture
    // of its tree, as drawn); false for a kind without a picture.
    bool figureBox(float& left, float& top, float& w, float& h) const;
    int heartsDue() const;
    // The centre of the heart at place i (0..4) of the order card, as drawn.
    void heartCentre(int i, float& hx, float& hy) const;
    // The 86 x 32 box above the customer's picture where the hover call (or
    // the place in the serving queue) shows.
    UIrect hoverTextBox() const;
    void draw(QMGraphics* g, FruitGame& game);
    void drawBubble(QMGraphics* g) const;

    float servedAmount = 0;
    float fit = -1;
    bool fitDirty = true;
    int matches = 0;
    int bobEnabled = 1; // the blender holds just the order's kinds
    float bob = 0;
    uint8_t complete = 0;
    int mismatch = 0;
    float bubbleAlpha = 0, stepEase = 0;
    int leaving = 0;
    float leaveTimer = 0;
    int reactionText = 0;
    uint32_t reactionColour = 0xFFFFFFFF;
    float x = 0, y = 0;
    float mood = 1, span = 90, phase = 0, stepSpeed = 4, arrival = 0;
    float moodShown = 1, heartBlink = 1;
    int heartsShown = 5;
    int kind = 2;
    float hoverEase = 0, goodFit = 0;
    uint8_t hovered = 0;
    float hoverGlow = 0;
    const SmoothieRecipe* recipe = nullptr;
    unsigned kindCount = 0;
    int kinds[10] = {};
    int needed[10] = {};
    int8_t blenderCounts[10] = {};
    Customer* serveNext = nullptr;
    Customer* next = nullptr;
};

// Fruit on its way into the blender, or in one of its slots, or thrown back.
// It keeps the picture's tiles (never drawn) so the cells count as in play.
class Ingredient {
public:
    Ingredient(TilePicture* picture, float x, float y, float scale, float tx, float ty, float tscale);
    ~Ingredient();
    Ingredient(const Ingredient&) = delete;
    Ingredient& operator=(const Ingredient&) = delete;
    // Ingredients come from their own pool, which grows eight at a time.
    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);
    // How many ingredients of the pool are in use.
    static int pooled();

    void setPath(float x, float y, float scale, float tx, float ty, float tscale);
    void retarget(float tx, float ty, float tscale);
    void circle(float dt);
    // False once an ice cube has arrived.
    bool update(float dt);
    void draw(QMGraphics* g, float lift) const;

    float x, y, scale;
    float sx, sy, sscale;
    float tx, ty, tscale;
    TilePicture* picture;
    float progress = 0;
    float circlePhase = -0.01f;
    uint8_t flying = 1, arrived = 0, ejected = 0, ice = 0, alive = 1, circled = 0, counted = 0;
    float speed = 1;
    std::vector<Tile*> tiles;
};

class BlenderFrame : public StackFrame {
public:
    struct Slot {
        int kind = -1;
        float spacing = 24;
        std::vector<Ingredient*> items; // newest first
        int count = 0, settled = 0;
        uint8_t compress = 0;
        float xOffset = 0;
    };

    BlenderFrame(float w, float h, FruitGame* owner);
    ~BlenderFrame() override;
    void createColumns(int, int) override {}
    void press(float, float) override {}
    void applyPowerup(HudPowerup*) override {}
    StackFrame* pickUp(float, float) override { return nullptr; }
    int drop(float px, float py, StackFrame* hand) override;
    bool update(float dt) override;
    void draw(QMGraphics* g) override;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    bool accepts(const StackFrame* hand) const;
    void setLid(bool open, bool snap);
    int customerCount() const;
    int filledSlots() const;
    void serveCustomer(Customer* c);
    void eject();
    void matchCustomers();
    void findRecipe();
    bool holdsFruit() const { return filledSlots() > 0; }
    bool pourBusy() const { return pouring || ejecting; }
    // The slot kinds for drawing (-1 empty).
    int slotKind(int i) const { return slot[i].kind; }

    FruitGame* owner;
    std::vector<Ingredient*> arriving;
    Slot slot[2];
    int spots = stall::kSpots;
    Customer* counter[stall::kSpots] = {};
    Customer* serving = nullptr;
    int lidOpen = 0;
    float lid = 0;
    int pouring = 0, ejecting = 0;
    float pourProgress = 0;
    float glassX = stall::kGlassX, glassY = stall::kGlassY, glassAlpha = 256, glassScale = 0.75f;
    float glassTargetX = 64, glassTargetY = 400;
    float glassTime = 1;
    float iceFlash = 0, iceGlow = 0;
    Customer* glassCustomer = nullptr;
    const SmoothieRecipe* recipe = nullptr;
    int servings = 0;
    int iceFlags = 0;
    // Bubbles rising in the glass: a point and a clock that is below 0
    // while the bubble waits.
    struct Bubble {
        float x = 0, y = 0, t = 0;
    };
    static constexpr int kBubbles = 5;
    Bubble bubbles[kBubbles];

    // Draws the glass's smoothie and its first bubble's glow (the stall
    // draws it over the blender and the counter).
    void drawGlass(QMGraphics* g);

private:
    void placeBubble(Bubble& b, float wait);
    void glassTrail();
    // The phases of a step, in the order update runs them.
    void updateBubbles(float dt);
    void updateStockHighlights(float dt);
    void updateDemandAndHover();
    void updateLid(float dt);
    void updateSlots(float dt);
    void admitArriving(float dt);
    void showLidFrame();
    void updateCustomers(float dt);
    bool holdsExactly(const Customer& c) const;
    void updateMatchGlow(float dt);
    void updateSlot(Slot& s, float dt);
    void updateGlass(float dt);
    void finishPour();
    void returnToBoard(Ingredient* in);
};

// The stall board: six columns, each fed from below by a tube.
class FruitFrame : public StackFrame {
public:
    FruitFrame(float w, float h) : StackFrame(w, h) {}
    void createColumns(int n, int flags) override;

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);
};

class PushIn_Fruit : public PushIn {
public:
    explicit PushIn_Fruit(int column) : PushIn(column) {}
    // The jar of the stall's counter tree at its push frame, the pieces in
    // it and rising from it, and its hover highlight.
    void draw(QMGraphics* g) override;
    // The dispenser's push frame: the first at rest, the sixth a little
    // over a third into a push and after.
    int pushFrame() const;

    float hover = 0;
    uint8_t hovered = 0;
    // Whether the tube feeds its column: the column's own tube switch, which
    // the board's push rounds pass over when it is off.
    bool enabled() const;
    float progress = 0; // the tube picture's push frame
};

// Customers of one kind served in the level, and their mean mood then.
struct StallCustomerStat {
    int kind = -1; // -1: a free entry
    int served = 0;
    float moodSum = 0;
    float moodMean = 0;
};

class FruitGame : public StackGame {
public:
    FruitGame();
    ~FruitGame() override;

    void resetCombo() override;
    // The stall shows no combo: its bonus shows in the money texts.
    void showCombo() override {}
    void clearLevel() override;
    void update(float dt) override;
    void draw(QMGraphics* g) override;
    // The stall has no power-up cursor: the carried booster takes its place.
    void drawPowerupCursor(QMGraphics* g) override { drawCarriedBooster(g); }
    void drawCarriedBooster(QMGraphics* g);
    void setupTutorialBoard() override;
    void updateTutorial(float dt) override;
    void setup(LevelDef* level) override;
    void updateSpeed() override;
    bool onCleared(int kind, Tile* tile) override;
    void onPictureCompleted(int kind, Tile* tile) override;
    // The stall keeps no served ratio: its results give the stars.
    int starRating() override { return 1; }
    bool checkLevelEnd() override;
    void onLevelWon() override;
    void onLevelLost() override;
    Tile* makeTile() override;
    void onCommand(int id) override;
    // The results' continue leads to the stall's own between-levels page.
    bool continuesAfterResults() override { return true; }
    void onQuit() override;
    // Rows two cells apart still meet on the stall's board.
    float rowTolerance() override { return 2.01f; }
    // A picture's first cell rings out in its colour as the picture leaves
    // (a one-cell fruit pops at once) instead of flying a coin.
    void announcePoppedTile(Tile* tile, bool quiet) override;
    // The stall's combo runs until the game resets it.
    bool combosLapse() override { return false; }

    int comboServe(const SmoothieRecipe* recipe);
    void admitCustomer(int withOrder);
    void queueCustomers(int count);
    void updateDemand(float dt);
    int waitingCount() const;
    // Whether anybody more comes to the counter: nobody does once the clock
    // shows less than a second, and only an endless level's serves put it
    // forward again.
    static bool admitsMore();
    // Pushes column c's tube when it may (the feed-tube buttons).
    bool pushColumn(int c);
    PushIn_Fruit* tube(int c) const;
    // Opens or closes column c's feed tube (the shop's tube features).
    void setTubeOpen(int c, bool open);
    // The shop's Play button: the shop goes and the level starts.
    void leaveShop();
    bool tutorial() const;
    // The lesson's customers: admitted past the lesson's own hold, and all
    // ordering Orange + Apple whatever kinds the campaign has unlocked.
    void tutorialCustomers(int count);
    // The lesson's steps, in order (updateTutorial's table).
    void lessonIntro();
    void lessonJoinHalves();
    void lessonToBlender();
    void lessonServe();
    void lessonPouring();
    void lessonTwoCustomers();
    void lessonFeed();
    void lessonFill();
    void lessonServeBoth();
    // The lesson's halves (0..3: Apple upper, Apple lower, Orange upper,
    // Orange lower) while they live; null after.
    static Tile* tutorialHalf(int i);
    static void forgetTutorialTiles();
    // The stocks lent for the level go back; safe to call more than once.
    void giveBackStocks();

    Customer* serveQueue = nullptr;
    BlenderFrame* blender = nullptr;
    Customer* waitingCustomers = nullptr;
    float arrivalTimer = 0;
    uint8_t handAllFruit = 0;
    // Set when the stall pauses (a customer's card, a tip) while a piece is
    // carried: the button's release that closes the page is not the
    // player's drop, so the carried piece follows the mouse on and drops at
    // the release of the next press.
    uint8_t handWaitsForPress = 0;
    int fruitMask = 7;
    int carryingBooster = 0;
    SmoothieMenu menu;
    // Per fruit index: pictures the considered customers order, and the
    // fewest tiles in play of any of the picture's cells.
    int demand[fruit::kCount] = {};
    int inUseMin[fruit::kCount] = {};

    using CustomerStat = StallCustomerStat;

    // The running level's record (FruitRun, below): the level screen's
    // while a stall level runs, else the game's idle one.
    static FruitRun& run();

    // Set by the map's shop button or the between-levels page's shop
    // command while the last level (or the map) shows, and read by the
    // next level's set-up, which opens the shop: it carries from one level
    // to the next, so it stays program-wide.
    static inline uint8_t openShopAtSetup = 0;

    static void resetState();
    static void recordServe(const Customer& c, float mood);

private:
    void setupStocks();
    // The parts of setup, in the order it runs them.
    void setupIce(const LevelDef* level, int owned);
    void setupCustomerKinds();
    void resetTallies(const LevelDef* level);
    void buildBoard(const LevelDef* level);
    void buildBlender();
    void applyFeatures(const LevelDef* level, int owned);
    void lendStocksAndIntroduce(LevelDef* level);
    void updateHover(float dt);
    void updateHud();
    void updateStockRows();
    bool stuckTip(float dt);
    void updateRadio(float dt);
    void updateServing();
    void updateBooster();
    void updateHand(float mx, float my);
    void updateLid();
    void admitOnTime(float dt);
    void showIntro(LevelDef* level);
    Tile* specialTile(int kind);
    Tile* tutorialTile();
};

// The running level's state of the stall: the tallies the results panel
// reads (they stay readable after the level until the next one starts), the
// level's rules and timers that the customers, the blender and the drawing
// read, the shop's selection and panel, the lesson's halves and the money
// still on its way to the counter.
struct FruitRun : GameRun {
    float income = 0;
    float tips = 0;
    float starTargets[3] = {150, 300, 450};
    FruitGame::CustomerStat customerStats[stall::kCustomerKinds] = {};
    uint8_t rushHour = 0;
    uint8_t iceEnabled = 0;
    float iceChanceScale = 0;
    float patienceRate = 1;
    float radioLevel = 0;
    float notesTimer = 0;
    float maxCustomers = 3;
    int introFruit = -1;
    int introFruitSlot = 0;
    int savedBoosterStock = -1, savedIceStock = -1;
    uint8_t stocksLent = 0;
    const SmoothieRecipe* lastServedRecipe = nullptr;
    int starLevel = 0;
    int slowServeCount = 0;
    float stuckTimer = 0;
    int customerKindMask = 0b1100;
    float matchGlow = 0;
    float clockShown = 0;
    int lastMinute = 0;
    // The shop's selection, detail panel and the items it shows.
    StallShopState shop;
    // The lesson's four halves (FruitTutorial.cpp), each forgotten as soon
    // as its tile goes.
    Tile* halves[4] = {};
    // Money texts still to pay into the score: the stall's verdict waits
    // for them, so it counts what its results will show.
    int unpaid = 0;
    // The recipe the blender writes for a pair not on the menu; the blender
    // and the last serve point at it while the level runs.
    SmoothieRecipe voidRecipe;
};

inline FruitRun& FruitGame::run() { return gameRun<FruitRun>(); }

// The smoothie glass centred on (x, y) with a body shaded from colourA at
// the top to colourB; style 2 leaves out the straw.
void drawSmoothie(QMGraphics* g, float x, float y, float alpha, float fill, float scale, uint32_t colourA,
                  uint32_t colourB, int style);
void drawBlenderSmoothie(QMGraphics* g, float x, float y, float alpha, float fill, float scale, int kindA, int kindB,
                         int style);
void drawRecipeSmoothie(QMGraphics* g, float x, float y, float alpha, float fill, float scale,
                        const SmoothieRecipe* recipe, int style);

// Money from cents as the HUD shows it: 115 -> "$1.15", 300 -> "$3".
int formatCents(char16_t* buffer, int capacity, float cents);
