// The minigames at their busiest, on the sample pack's own art and layout,
// run as the level screen runs them (see LevelBench.h):
//  - popping stacks: both rows of six columns in play, every wave rising,
//    bouncing and sinking, coin boxes, coins flying to the counter, targets
//    shattering and now and then a missed column blowing up;
//  - memory pairs: a full board of cards turning, pairs bursting and new
//    cards dropping in, played by the memory player without pause.
//
// BM_PoppingStacksBusiestSecond and BM_MemoryPairsTurningCards report the
// counters of LevelBench.h, moving_* being columns in motion or cards turning
// and falling, per step, and scored_per_s_* hits or pairs a second.
#include "LevelBench.h"
#include "games/BashPlayer.h"
#include "games/SnapPlayer.h"
#include "games/bash/BashGame.h"
#include "games/snap/SnapGame.h"
#include "puzzle/Stack.h"

namespace {

// Tiki Jungle's first popping-stacks level with both rows in play from the
// start and every wave rising its whole row together. The player clicks a
// target in sight ten times a second; one click in thirty-one goes to a bare
// totem instead, which blows up.
class PoppingStacks : public levelbench::Scene {
public:
    PoppingStacks() : Scene(2), player(bash, input)
    {
        BashGame::resetState();
        begin(campaignLevel(3));
        BashRun& run = BashGame::run();
        run.progress = 0.5f;
        run.progressRate = 0;
        bash.waves[0].state = bash.waves[1].state = 0;
    }
    ~PoppingStacks() override { end(); }
    void step() override
    {
        ++steps;
        if (steps % 6 == 0) {
            if (steps % 186 == 0)
                missABareTotem();
            else
                player.step();
        }
        advance();
        input.buttons = 0;
        // Every wave rises all six columns of its row at once, so that both
        // rows often stand up together: the twelve columns moving.
        for (int k = 0; k < 2; ++k)
            if (bash.waves[k].lastPattern != lastPattern[k]) {
                lastPattern[k] = bash.waves[k].lastPattern;
                BashGame::applyPattern(bash.waves[k].frame, kAllAtOnce);
            }
    }

    int moving() override
    {
        int n = 0;
        for (BashFrame* f : {bash.front, bash.back})
            for (Stack* c = f ? f->firstColumn : nullptr; c; c = c->rightColumn)
                if (const BashData* d = bashData(c); d && d->active && d->delay <= 0)
                    ++n;
        return n;
    }
    int scored() const override
    {
        const BashRun& run = BashGame::run();
        return run.targetsHit + run.clocksHit + run.misses;
    }

private:
    GameManager& game() override { return bash; }
    void missABareTotem()
    {
        for (BashFrame* f : {bash.front, bash.back})
            for (Stack* c = f ? f->firstColumn : nullptr; c; c = c->rightColumn)
                if (c->bottom && c->yOffset == 0 && !columnMarked(c)) {
                    clickAt(static_cast<int>(c->bottom->x),
                            static_cast<int>(c->bottom->y - LevelState::tileHeight * c->scale / 2));
                    return;
                }
    }
    static constexpr int kAllAtOnce = 7;
    BashGame bash;
    BashPlayer player;
    int steps = 0;
    int lastPattern[2] = {-1, -1};
};

// Smoothie Beach's first memory-pairs level with pairs enough never to run
// out, played by the memory player at a click every fifth step.
class MemoryPairs : public levelbench::Scene {
public:
    MemoryPairs() : Scene(1)
    {
        SnapGame::resetState();
        LevelDef* def = campaignLevel(3);
        if (def)
            def->goal = 100000;
        begin(def);
    }
    ~MemoryPairs() override { end(); }
    void step() override
    {
        SnapClick c;
        if (++steps % 5 == 0 && player.next(snap, c))
            clickAt(c.x, c.y);
        advance();
    }

    int moving() override
    {
        int n = 0;
        for (Stack* c = snap.board ? snap.board->firstColumn : nullptr; c; c = c->rightColumn)
            for (Tile* t = c->bottom; t; t = t->up)
                if (auto* card = dynamic_cast<SnapTile*>(t); card && (card->flip > 0 || t->speed != 0))
                    ++n;
        return n;
    }
    int scored() const override { return SnapGame::run().pairsFound; }

private:
    GameManager& game() override { return snap; }
    SnapGame snap;
    SnapPlayer player;
    int steps = 0;
};

void BM_PoppingStacksBusiestSecond(benchmark::State& state)
{
    levelbench::measure<PoppingStacks>(state, "popping stacks");
}
BENCHMARK(BM_PoppingStacksBusiestSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MemoryPairsTurningCards(benchmark::State& state) { levelbench::measure<MemoryPairs>(state, "memory pairs"); }
BENCHMARK(BM_MemoryPairsTurningCards)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
