// The Smoothie Stall at its busiest, on the sample pack's own art and layout,
// run as the level screen runs it (see LevelBench.h): the beach's last level
// with eight fruits, all five counter spots taken (a customer comes as soon
// as one leaves), fruit pushed up the tubes and falling on the board, the
// stall player filling the blender, which turns and pours, and serving, so
// that coins and money texts fly to the counter and the stall's effects run.
//
// BM_SmoothieStallBusiestSecond reports the counters of LevelBench.h,
// moving_* being customers at the counter, fruit on its way into the blender
// and live effects, per step, and scored_per_s_* serves a second.
#include "LevelBench.h"
#include "games/FruitPlayer.h"
#include "games/stall/FruitGame.h"
#include "ui/UINames.h"

namespace {

class SmoothieStall : public levelbench::Scene {
public:
    SmoothieStall() : Scene(1)
    {
        FruitGame::resetState();
        LevelDef* def = campaignLevel(19);
        if (def) {
            def->goal = 100000; // customers enough never to run out
            def->trophy = 0;    // no introduction card waiting for a click
        }
        begin(def);
        FruitGame::run().maxCustomers = 5;
    }
    ~SmoothieStall() override { end(); }
    void step() override
    {
        // The counter is kept full: the next customer comes at once.
        if (stall.blender && stall.blender->customerCount() < 5)
            stall.arrivalTimer = 0;
        if (phase == 0) {
            move = player.next(stall);
            start();
        } else {
            carryOn();
        }
        advance();
        input.released = 0;
    }

    int moving() override
    {
        if (!stall.blender)
            return 0;
        return stall.blender->customerCount() + static_cast<int>(stall.blender->arriving.size()) +
               levelbench::liveEffects();
    }
    int scored() const override { return player.serves; }

private:
    GameManager& game() override { return stall; }
    // A move takes the steps the player's hand takes: a click is a press and
    // a release, a drag a press, eight steps of moving and a release.
    static constexpr int kDragSteps = 8;
    void start()
    {
        switch (move.kind) {
        case FruitMove::Click:
        case FruitMove::Drag:
            input.cursorX = move.x;
            input.cursorY = move.y;
            input.pressed |= MouseLeft;
            phase = 1;
            break;
        case FruitMove::Push: stall.onCommand(uires::evl::EVL_PUSH_A_0 + move.column); break;
        case FruitMove::Eject: stall.onCommand(uires::evl::EVL_STALL_EJECT); break;
        default: break;
        }
    }
    void carryOn()
    {
        if (move.kind == FruitMove::Drag && phase <= kDragSteps) {
            input.cursorX = move.x + (move.x2 - move.x) * phase / kDragSteps;
            input.cursorY = move.y + (move.y2 - move.y) * phase / kDragSteps;
            ++phase;
            return;
        }
        input.released |= MouseLeft;
        phase = 0;
    }

    FruitGame stall;
    FruitPlayer player;
    FruitMove move;
    int phase = 0; // 0: the next move is chosen; else the steps of a click or drag so far
};

void BM_SmoothieStallBusiestSecond(benchmark::State& state)
{
    levelbench::measure<SmoothieStall>(state, "smoothie stall");
}
BENCHMARK(BM_SmoothieStallBusiestSecond)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
