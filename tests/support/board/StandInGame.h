#pragma once
// The controller that plays a level whose own game does not exist yet: the
// plain board, fed from below, where each cleared picture counts against the
// level's goal; its pictures leave by the firework pop. The games deal their
// pieces in their own ways (a belt, a blender, a tutorial's script); without
// them a board with neither feeders nor rain would stay empty, so here every
// column gets a feeder and the level's kinds are dealt. A tutorial
// level plays as an ordinary one, since its lessons belong to its game;
// otherwise the clock would stay stopped and the level could be neither won
// nor lost.
#include <cstdint>
#include <vector>

#include "puzzle/StackGame.h"

class StandInGame : public StackGame {
public:
    void setup(LevelDef* level) override;
    void update(float dt) override;
    bool onCleared(int kind, Tile* tile) override;

private:
    // The board reports a cleared picture only where its pop hides the
    // picture (the firework and volcano pops); the others, the fruit pop of
    // the Smoothie Stall's board among them, take it off unreported. Those
    // are counted here once, when their pop starts, by their pop key.
    void countUnreportedClears();
    std::vector<uint16_t> counted_;
};
