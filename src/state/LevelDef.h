#pragma once
// A level is two records: LevelDef, what is fixed (game, board, time, goal,
// tile size, award, title), and GameParams, its tile tuning (letter strings,
// the kind table built from them at every start, feed rates, chances,
// switches, star targets).
#include <cstdint>
#include <vector>

#include "engine/ULRefCounted.h"
#include "state/TileKinds.h"

class LevelDef;

class GameParams : public ULRefCounted {
public:
    GameParams() = default;
    ~GameParams() override = default;

    // n entries, each holding n itself (no tile kind) until set.
    void setKindCount(int n);
    // False, storing nothing, unless 0 <= i < kindCount.
    bool setKind(int i, int id);
    // Entry i, or TileKind::kNone outside 0..kindCount-1.
    int kind(int i) const;
    int kindCount() const { return static_cast<int>(kinds_.size()); }

    // Both pointers are kept (literals, not owned), then the table gets
    // `count` entries.
    void setLetters(int count, const char* tileLetters, const char* extraLetters);

    // Turns the letters into this play's kind table, switches and (in the
    // Smoothie Stall) the level's fruit set, by what the current profile has
    // unlocked and with the program's random generator.
    void applyToLevel(LevelDef* level, int boardMode);
    // The extra letters' options for the board mode (applyToLevel's last
    // part): coins, bonds, power-ups, bombs, volcanoes and ice.
    void applyExtraLetters(int boardMode);

    const char* tileLetters = nullptr;  // not owned
    const char* extraLetters = nullptr; // not owned; null reads as no extras
    int initialRows = 4;
    float verticalBondChance = 0.0f;
    float horizontalBondChance = 0.0f;
    float maxWideShare = 0.125f;
    float pushRateMin = 0.0f;
    float pushRateMax = 0.25f;
    float coinChance = 0.1f;
    uint8_t removeTilePowerup = 0;
    uint8_t rainbowPowerup = 0;
    uint8_t rainbowTiles = 0;
    uint8_t volcanoTikis = 0;
    uint8_t bombTiles = 0;
    uint8_t iceTiles = 0;
    float starTargets[3] = {150.0f, 300.0f, 450.0f};

private:
    std::vector<int> kinds_;
};

class LevelDef {
public:
    LevelDef(const char16_t* name, int kind, int boardMode, int frameFlags, int goal, int columns, float tileWidth,
             float tileHeight);
    ~LevelDef();
    LevelDef(const LevelDef&) = delete;
    LevelDef& operator=(const LevelDef&) = delete;

    // Releases the old record, keeps and retains the new one (null allowed).
    void setParams(GameParams* params);
    GameParams* params() const { return gameParams; }

    // At every start of the level: settles this play's award and builds the
    // kind table. A replayed completed level earns nothing again, except in
    // the firework set (whose awards unlock kinds) and in tutorials.
    void prepare(bool replayingCompleted, int boardMode);

    // The two shared tuning records every level starts from. They hold one
    // permanent reference of the program, so no level's release frees them.
    static GameParams* fireworkParams;
    static GameParams* fruitParams;

    GameParams* gameParams = nullptr;
    int tutorial = 0;
    uint8_t challengeRound = 0;
    uint8_t volcanoChallenge = 0;
    uint8_t endless = 0;
    uint8_t iceRound = 0;
    float speed = 0.0f;
    int bonusLeft = 0;
    int bonusAllowance = 0;
    // 0, or 1..3: the level carries the set's trophy n. The game shows
    // introduction popup n at the level's first set-up, the map the trophy
    // popup and, on the level's button, introduction icon n.
    int trophy = 0;
    int noBonus = 0;
    // The set's rule: a won level is completed only once its award has been
    // paid in play, by a game that pays awards (GameManager::paysAwards).
    uint8_t awaitsAward = 0;
    float timeLimit = 300.0f;
    int kind = 0;
    int boardMode = 0;
    int frameFlags = 0;
    int columns = 6;
    int goal = 0;
    int gameOption = 0;
    float tileWidth = 72.0f;
    float tileHeight = 36.0f;
    const char16_t* name = nullptr; // not owned

private:
    static void makeDefaults();
};

// Whether the current profile has completed the firework level carrying the
// award (the locks of the firework letters). Installed by the profile code;
// without a profile every lock is closed.
bool levelAwardDone(int award);
