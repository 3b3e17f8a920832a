#pragma once
// A scripted player of the memory-pairs minigame that plays as a person with
// a good memory: it remembers every face it has seen turned up, turns up a
// card it knows the twin of when it can and an unseen card otherwise, and
// waits while two different faces are showing. It only clicks cards that
// stand still and face down, and forgets a card as soon as it is found.
//
// The choice is a plain function of what the player has seen, so a seeded
// run makes the same clicks every time. The caller performs the click with
// real mouse input.
#include <map>

class SnapGame;
class SnapTile;

struct SnapClick {
    int x = 0, y = 0;
};

class SnapPlayer {
public:
    // Looks at the board (learning the faces that are up) and answers the
    // next click; false while the player should wait.
    bool next(const SnapGame& game, SnapClick& click);

    int clicks = 0;
    // Clicks that turned up a card the player had not seen before.
    int guesses = 0;

private:
    void look(const SnapGame& game);
    std::map<const SnapTile*, int> seen_;
};
