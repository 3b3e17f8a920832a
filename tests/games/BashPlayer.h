#pragma once
// A scripted player of the popping-stacks minigame: every step it looks over
// both rows for a target whose piece has risen clear of its base line and
// clicks it with the mouse (a coin box in its box, any other target on its
// piece), one click a step; it never clicks a column without a target.
// The choice is a plain function of the board, so a seeded run makes the
// same clicks every time; step() sets the input itself, next() answers the
// click for a caller that performs it with real mouse messages.
#include "engine/QMInput.h"

class BashGame;
class Tile;

struct BashClick {
    int x = 0, y = 0;
};

class BashPlayer {
public:
    BashPlayer(BashGame& game, QMInput& input) : game_(game), input_(input) {}

    // Sets this step's mouse input; true when it clicked.
    bool step();
    // The next click on a target in sight; false when there is none.
    bool next(BashClick& click);
    // Where a click on the target piece lands; false when it is out of sight.
    bool aim(const Tile* t, float& x, float& y) const;

    int clicks = 0;
    // Whether clocks are clicked too; a player who leaves them lets the
    // clock run out at the level's own pace.
    bool takeClocks = true;

private:
    BashGame& game_;
    QMInput& input_;
};
