// The firework game at its busiest, on the sample pack's own art and layout,
// run as the level screen runs it (see LevelBench.h): the set's late level
// with seven kinds of rocket, played by the board player, and a whole
// rocket (its bottom, two middles and its top) dropped on the next column
// twice a second, each kind in turn, so that rockets complete one after
// another, crouch, fly and burst into their shapes over the water while the
// crowd meter rises and its coins fly.
//
// The games' board parts are registered before the pack loads, as the
// program does at its start (LevelBench.h): the firework pop manager is
// made by that registration, and without it a completed rocket would never
// launch.
//
// BM_FireworkBusiestSecond reports the counters of LevelBench.h, moving_*
// being the rockets launched and not yet burst plus the live
// effects, per step, and scored_per_s_* the rockets that burst a second.
#include "LevelBench.h"
#include "games/firework/FireworkPop.h"
#include "games/firework/RocketGame.h"
#include "puzzle/BoardPlayer.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "state/TileKinds.h"

namespace {

class FireworkFinale : public levelbench::Scene {
public:
    FireworkFinale() : Scene(0)
    {
        RocketGame::resetState();
        LevelDef* def = campaignLevel(kLevel);
        if (def)
            def->goal = 100000;
        // Played before: no introduction waits for a click.
        set.setCompleted(kLevel);
        begin(def);
        // Every rocket that bursts is counted on its way to the crowd.
        bursts = 0;
        levelHooks.recordCompletedChain = [](Tile* first) {
            ++bursts;
            recordCompletedChain(first);
        };
    }
    ~FireworkFinale() override { end(); }
    void step() override
    {
        ++steps;
        if (steps % 30 == 0)
            dropARocket();
        if (phase > 0)
            carryOn();
        else
            choose();
        advance();
        RocketGame::tickChainBurst();
        input.released = 0;
    }

    int moving() override
    {
        const int pops = fireworkPopMgr ? fireworkPopMgr->activeCount() + fireworkPopMgr->pendingCount() : 0;
        return pops + levelbench::liveEffects();
    }
    int scored() const override { return bursts; }

private:
    GameManager& game() override { return rockets; }
    static constexpr int kLevel = 18;
    static constexpr int kDragSteps = 4;
    // The board player's move: a press on the tile, four steps over the
    // column it goes to, and the release.
    void choose()
    {
        if (!BoardPlayer::ready(rockets) || !player.next(rockets, move))
            return;
        input.cursorX = move.pressX;
        input.cursorY = move.pressY;
        input.pressed = MouseLeft;
        phase = 1;
    }
    void carryOn()
    {
        input.cursorX = move.dropX;
        input.cursorY = move.dropY;
        if (phase++ <= kDragSteps)
            return;
        input.released = MouseLeft;
        phase = 0;
    }
    // A whole rocket of the level's next kind on the next column, bottom
    // cell first, made as the game makes its pieces (the rocket's pop
    // manager is the board's default, the firework pop).
    void dropARocket()
    {
        const GameParams* p = LevelState::level ? LevelState::level->params() : nullptr;
        Stack* c = rockets.board && p ? rockets.board->column(drops++ % 6) : nullptr;
        if (!c || c->count >= 9)
            return;
        // The level's kinds in turn, those that are rockets (the table's
        // other slots hold none).
        TilePicture* picture = nullptr;
        for (int tries = 0; tries < p->kindCount() && !picture; ++tries) {
            TilePicture* q = findTilePicture(p->kind(nextKind++ % p->kindCount()));
            if (q && q->cols == 1 && q->rows == 3)
                picture = q;
        }
        if (!picture)
            return;
        float row = c->top ? c->top->row + 1 : 0;
        for (int r : {2, 1, 1, 0}) {
            auto* t = new Tile(picture->cellAt(0, r), false);
            t->overlayId = -1;
            c->insertTiles(t, row++, 0, false);
        }
    }

    RocketGame rockets;
    BoardPlayer player;
    BoardMove move;
    int phase = 0; // 0: the next move is chosen; else the steps of a drag so far
    int steps = 0;
    int drops = 0;
    int nextKind = 0;
    static inline int bursts = 0;
};

void BM_FireworkBusiestSecond(benchmark::State& state) { levelbench::measure<FireworkFinale>(state, "firework level"); }
BENCHMARK(BM_FireworkBusiestSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
