#pragma once
// The fuse minigame: the firework board played in rounds. Each round the
// stack board generator lays out a set of whole rockets and the pieces are
// dealt into the columns; the player stacks them back into rockets. Finished
// rockets wait on the board until no unfinished piece is left, then leave
// together; the round's light is won and pays coins, and the next round is
// dealt a second after the board has emptied. Five lights show the rounds; a
// pass button gives a round up once its countdown has run out. A campaign
// level is won after its last round, a volcano challenge runs until the clock
// stops and gains time with every round.
#include "games/firework/RocketGame.h"

// One round's entry of the results.
struct FuseRoundResult {
    int tiles = 0;     // tiles on the board when the round was completed
    float seconds = 0; // time spent in the round
};

struct FuseRun;

class Fusetastic : public RocketGame {
public:
    static constexpr int kLights = 5;
    static constexpr int kPassCommand = 15;

    void update(float dt) override;
    void setup(LevelDef* level) override;
    bool onBoardEmpty() override;
    bool canShowResults() override;
    bool checkLevelEnd() override;
    void onCommand(int id) override;

    // Deals a new round: the scaffolds leave, a fresh grid of rockets is laid
    // out and its pieces are dropped into the columns in turn.
    void rebuildBoard();
    // Drops the queued pieces into the columns in turn from the left; a wide
    // piece starts again at the first column when it would not fit.
    void dealQueue();
    // The round in play is completed with the tiles on the board: its light
    // pays, five won lights pay a bonus, a volcano challenge gains time.
    void completeRound(int tilesOnBoard);

    // The running level's record (FuseRun, below): the level screen's while
    // a fuse level runs, else the game's idle one. The firework game's own
    // part of it is what RocketGame::run() finds during a fuse level; a
    // controller driven by itself keeps the rounds in the fuse game's idle
    // record and the crowd in the firework game's, so each is read through
    // its own game's run().
    static FuseRun& run();

    // Back to the values of program start: the idle record.
    static void resetState();

private:
    // Pays a coin of the value from the centre of light i to the score.
    static void payFromLight(int i, float value, float delay);
    void updateLights();
    int boardTileCount() const;
};

// The running minigame, read by the lights and the results; the firework
// game's counters of the same level are its base.
struct FuseRun : RocketRun {
    int roundsTotal = 0;   // the level's goal; negative: no limit
    int round = 0;         // the round in play, 0 before the first
    float roundDelay = -1; // until the next round is dealt; -1 none
    int lightsLit = 0;     // lights used (rounds completed or passed)
    int litLights = 0;     // bit i: the round of light i was passed
    // Rounds after the fifth add to the last entry.
    FuseRoundResult roundResults[Fusetastic::kLights] = {};
};

inline FuseRun& Fusetastic::run() { return gameRun<FuseRun>(); }
