#pragma once
// The memory-pairs minigame. Face-down cards drop into six columns; a click
// turns a card up, a second click a second one. Two cards with the same face
// stay up for a second, then burst and pay coins; two different faces turn
// back after a moment. Pairs found within three seconds of each other build a
// combo that pays more coins per card. New cards keep dropping in while the
// columns have room, faster as the board empties. A campaign level is won as
// soon as its columns are empty and lost when the clock runs out; a volcano
// challenge deals for ever, counts the pairs and also has clock cards that
// give time.
#include <cstddef>

#include "puzzle/BoardFx.h"
#include "puzzle/GameRun.h"
#include "puzzle/StackFrame.h"
#include "puzzle/StackGame.h"
#include "puzzle/Tile.h"

class SnapGame;
struct SnapRun;

// The card's turning sound ("sfx\\chest.wav"), set by the game's board
// registration.
namespace snapsfx {
inline Sfx Chest = kUnregisteredSfx;
} // namespace snapsfx

// One card. It shows the back of the card until it is turned; its face is a
// cell of the face sheet.
class SnapTile : public Tile {
public:
    // Turns a second at the speed of three full turns.
    static constexpr float kTurnRate = 3;
    // The clock face, dealt only on volcano challenges.
    static constexpr int kClockFace = 15;

    SnapTile(SubImage* cell, bool noRef) : Tile(cell, noRef) {}
    SnapTile(const SnapTile& source, bool noRef);

    Tile* clone(bool noRef) override;
    int update(float dt) override;
    void draw(QMGraphics* g, float dx, float dy, float scale) override;
    void drawHighlight(QMGraphics*, float, float, float) override {}

    // Found as a pair: bursts after a second; the first card of the pair
    // (first = true) counts the pair when it does.
    void match(bool first);
    bool isTurning() const { return faceUp || flip > 0; }
    bool isOpen() const { return faceUp && flip == 1; }
    void setFaceUp(bool up) { faceUp = up ? 1 : 0; }
    // The card breaks up and its face grows and fades on the top layer.
    void burst();
    // The turning frame for a turn progress: 0 face down to 7 face up.
    static int turnFrame(float flip);

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);

    float flip = 0;                   // 0 face down, 1 face up
    unsigned char faceUp = 0;         // the card is turning up (or is up)
    int face = 0;                     // 0..15
    float popTimer = 0;               // a found card bursts when it runs out
    int state = 0;                    // 0 in play, 2 first card of a found pair, 1 the second
    int comboIndex = 0;               // the combo the pair was found in
    float partnerX = 0, partnerY = 0; // the second card of the pair, for the combo text
};

// The board of the memory game: six columns whose cards fall at half speed
// and cannot be carried. The cards are whole pictures that must stay where
// they are, so the board never clears completed pictures.
class SnapFrame : public StackFrame {
public:
    SnapFrame(float width, float height) : StackFrame(width, height) {}

    void createColumns(int n, int flags) override;
    // A column never overflows the level away.
    bool update(float dt) override;
    StackFrame* pickUp(float, float) override { return nullptr; }
    // A press marks the one card under the cursor.
    bool pressMarksOneTile() const override { return true; }

    static void* operator new(std::size_t size);
    static void operator delete(void* p, std::size_t size);
};

class SnapGame : public StackGame {
public:
    static constexpr int kColumns = 6;        // whatever the level's column count
    static constexpr int kFaces = 15;         // the faces a deal draws from
    static constexpr int kCardsPerColumn = 5; // the supply stops at this height
    static constexpr int kFirstFill = 30;     // cards dealt at the start

    ~SnapGame() override;
    void clearLevel() override;
    void update(float dt) override;
    void draw(QMGraphics* g) override;
    void press(float x, float y) override;
    void setup(LevelDef* level) override;
    bool onBoardEmpty() override;
    bool checkLevelEnd() override;
    Tile* makeTile() override;

    // Puts up to fifteen pairs into the tile queue, their faces from the
    // face table in a window of facesPerDeal faces.
    void dealPairs();
    // The click on the card under the mouse: the pick, match or mismatch.
    void pickCard(SnapTile* t);

    SnapTile* firstPick = nullptr;
    SnapTile* secondPick = nullptr;
    float mismatchTimer = 0;
    int facesPerDeal = 1;
    float dropTimer = 0;
    float dropRate = 0;
    int pairsLeft = 0; // pairs not yet dealt into the queue
    int faceOffset = 0;

    // The running level's record (SnapRun, below): the level screen's
    // while a memory-pairs level runs, else the game's idle one.
    static SnapRun& run();

    // Back to the values of program start.
    static void resetState();

private:
    void supplyCards(float dt);
    // The HUD's numbers, written at the end of every step.
    void writeHud();
    void updatePlay(float dt);
};

// The running level's counters: the results panel reads them, and they stay
// readable after the level until the next one starts.
struct SnapRun : GameRun {
    int faceTable[SnapGame::kFaces] = {};
    int comboCount = 0;
    float comboTimer = 0;
    int coins = 0;      // coins collected, times the difficulty
    int snaps = 0;      // pairs found on a volcano challenge
    int pairsFound = 0; // pairs found, on any level
    float playTime = 0; // seconds played from the first deal to the level's end
    char16_t text[32] = {};
};

inline SnapRun& SnapGame::run() { return gameRun<SnapRun>(); }
