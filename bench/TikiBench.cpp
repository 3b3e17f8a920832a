// The tiki game at its busiest, on the sample pack's own art and layout, run
// as the level screen runs it (see LevelBench.h): a late jungle level with
// nine kinds, played by the tiki player, and a whole tiki dropped on a column
// twice a second, each kind twice running, so that tikis complete one
// after another with their combos, fly to the tower and pop there in runs;
// every fourth one a Volcano Tiki, erupting as it completes; and a power
// released at its highest level every second and a half, its sparks flying
// to the HUD.
//
// BM_TikiBusiestSecond reports the counters of LevelBench.h, moving_* being
// live effects (tower pieces, power sparks, eruptions) per step, and
// scored_per_s_* how far the goal falls a second (cells completed, times
// the goal multiplier).
#include "LevelBench.h"
#include "games/TikiPlayer.h"
#include "games/tiki/TikiGame.h"
#include "games/tiki/TikiPop.h"
#include "games/tiki/TikiPowerEffects.h"
#include "games/tiki/VolcanoPop.h"
#include "puzzle/Stack.h"
#include "puzzle/StackFrame.h"
#include "state/TikiPowers.h"
#include "state/TileKinds.h"

namespace {

class TikiJungle : public levelbench::Scene {
public:
    TikiJungle() : Scene(2)
    {
        TikiGame::resetState();
        LevelDef* def = campaignLevel(kLevel);
        if (def)
            def->goal = 100000;
        // Played before: no tip page waits for a click.
        set.setCompleted(kLevel);
        begin(def);
    }
    ~TikiJungle() override { end(); }
    void step() override
    {
        ++steps;
        if (steps % 30 == 0)
            dropATiki();
        if (steps % 93 == 0)
            releaseAPower();
        if (phase > 0)
            carryOn();
        else
            choose();
        advance();
        input.released = 0;
    }

    int moving() override { return levelbench::liveEffects(); }
    int scored() const override { return 100000 - LevelState::goalLeft; }

private:
    GameManager& game() override { return tiki; }
    static constexpr int kLevel = 17;
    static constexpr int kDragSteps = 4;
    // The player's move: a press on the tile, four steps over the column it
    // goes to, and the release; or the arrow button's command.
    void choose()
    {
        if (!player.next(tiki, move))
            return;
        if (!move.onBoard) {
            tiki.onCommand(tiki::kFirstArrow + move.arrow);
            return;
        }
        input.cursorX = move.board.pressX;
        input.cursorY = move.board.pressY;
        input.pressed = MouseLeft;
        phase = 1;
    }
    void carryOn()
    {
        input.cursorX = move.board.dropX;
        input.cursorY = move.board.dropY;
        if (phase++ <= kDragSteps)
            return;
        input.released = MouseLeft;
        phase = 0;
    }
    // A whole tiki on the next column, bottom cell first, made as the game
    // makes its pieces: popped by the tower's manager and reported.
    void dropATiki()
    {
        const GameParams* p = LevelState::level ? LevelState::level->params() : nullptr;
        Stack* c = tiki.board && p && p->kindCount() > 0 ? tiki.board->column(drops % 6) : nullptr;
        const int n = drops++;
        if (!c || c->count >= 8)
            return;
        const bool volcano = n % 4 == 3;
        TilePicture* picture = findTilePicture(volcano ? TileKind::kVolcanoTiki : p->kind((n / 2) % p->kindCount()));
        if (!picture || picture->cols != 1)
            return;
        float row = c->top ? c->top->row + 1 : 0;
        for (int r = picture->rows - 1; r >= 0; --r) {
            auto* t = new Tile(picture->cellAt(0, r), false);
            t->popManager = volcano ? tikiVolcanoPopMgr : tikiPopMgr;
            t->overlayId = -1;
            c->insertTiles(t, row++, 0, false);
        }
    }
    // The powers of the level's kinds in turn, at the shop's top level.
    void releaseAPower()
    {
        const GameParams* p = LevelState::level ? LevelState::level->params() : nullptr;
        if (!p || p->kindCount() == 0)
            return;
        for (int tries = 0; tries < p->kindCount(); ++tries) {
            const int kind = p->kind(nextKind++ % p->kindCount());
            if (tikipower::ofKind(kind) >= 0) {
                tikifx::releasePower(kind, PelnoraProfile::kMaxUpgrade);
                return;
            }
        }
    }

    TikiGame tiki;
    TikiPlayer player;
    TikiMove move;
    int phase = 0; // 0: the next move is chosen; else the steps of a drag so far
    int steps = 0;
    int drops = 0;
    int nextKind = 0;
};

void BM_TikiBusiestSecond(benchmark::State& state) { levelbench::measure<TikiJungle>(state, "tiki towers"); }
BENCHMARK(BM_TikiBusiestSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
