#pragma once
// A game that exists only in the tests: the seventh game a newcomer adds,
// made of what docs/ARCHITECTURE.md's "Adding a game" names and nothing else,
// so that the level screen, the map and the volcano are seen to play any
// game to its end through its descriptor. It is a test double, not a
// feature: it never ships.
//
// Its rule is the smallest one that can be won and lost on purpose: the
// plain board of the board controller, where each click the player makes
// on the board in play scores 50 and counts one against the level's goal.
// The goal met wins, the clock run out loses. Its results panel is the
// plainest one (TestGame.cpp); it has no level record, and it plays in the
// firework bay with the firework set's map looks.
#include "games/GameDescriptor.h"
#include "puzzle/StackGame.h"

namespace testgame {
// Its ids: a level kind and a board mode no shipped game has.
inline constexpr int kKind = 0x7100000;
inline constexpr int kBoardMode = 0x20000000;
// What a click on the board scores.
inline constexpr int kClickScore = 50;
} // namespace testgame

class TestBoardGame : public StackGame {
public:
    void setup(LevelDef* level) override;
    void update(float dt) override;
    int clicks = 0;
};

extern const GameDescriptor testBoardGame;
